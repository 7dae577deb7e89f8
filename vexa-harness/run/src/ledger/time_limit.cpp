#include "ledger/time_limit.hpp"

namespace vexa_harness {

// A default-sized run takes milliseconds; a check still running after a
// minute is stuck.
constexpr std::chrono::seconds default_time_limit{60};

std::optional<std::chrono::seconds> check_time_limit(std::uint32_t soak,
                                                     std::optional<std::chrono::seconds> soak_for,
                                                     std::optional<std::uint32_t> timeout_seconds) {
  if (timeout_seconds) {
    if (*timeout_seconds == 0) return std::nullopt;
    return std::chrono::seconds(*timeout_seconds);
  }
  // Both within 64 bits: the soak factor and the budget in seconds each fit
  // in 32.
  if (soak_for) return default_time_limit + *soak_for;
  return default_time_limit * soak;
}

}  // namespace vexa_harness
