#include "reports/signal_name.hpp"

#include <string.h>  // NOLINT(modernize-deprecated-headers): sigabbrev_np is a GNU extension <cstring> does not declare

#include <fmt/format.h>

namespace vexa_harness {

std::string signal_name(int signal) {
  const char* const abbreviation = sigabbrev_np(signal);
  if (abbreviation == nullptr) return fmt::format("signal {}", signal);
  return fmt::format("SIG{}", abbreviation);
}

}  // namespace vexa_harness
