// A signal's short name, as every report and every failure that names a
// signal spells it.
#pragma once

#include <string>

namespace vexa_harness {

/// "SIGTERM" for SIGTERM; "signal 77" for a number the C library cannot name.
[[nodiscard]] std::string signal_name(int signal);

}  // namespace vexa_harness
