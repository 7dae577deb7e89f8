/*
 * Builds a run-ending error from the errno that a failed call left.
 */
#include "ledger/run_error.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace vexa_harness {

RunError system_error(RunErrorKind kind, std::string_view what) {
  // Copied first, since formatting the text may itself change errno.
  const int error_number = errno;
  return RunError{.kind = kind,
                  .error_number = error_number,
                  .text = fmt::format("{}: {}", what, std::strerror(error_number))};
}

}  // namespace vexa_harness
