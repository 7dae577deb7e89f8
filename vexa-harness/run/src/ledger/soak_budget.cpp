/*
 * Divides a run's remaining time by the rounds of checks ahead.
 */
#include "ledger/soak_budget.hpp"

#include <algorithm>

namespace vexa_harness {

std::chrono::nanoseconds soak_share(std::chrono::nanoseconds left, std::uint32_t checks_left,
                                    std::uint32_t workers) {
  if (left <= std::chrono::nanoseconds::zero()) return std::chrono::nanoseconds::zero();
  const std::uint32_t side_by_side = std::max<std::uint32_t>(workers, 1);
  // Five checks on two workers give (5 + 1) / 2 = 3 rounds; the floor of 1 avoids dividing by zero
  // when no checks are left.
  const std::uint32_t ahead =
      std::max<std::uint32_t>((checks_left + side_by_side - 1) / side_by_side, 1);
  return left / ahead;
}

}  // namespace vexa_harness
