// `--soak-for D` is a budget for the whole run, not for each check: every
// check gets a share of the time left when it starts, so the run ends D after
// it started, plus at most one case per check.
#pragma once

#include <chrono>
#include <cstdint>

namespace vexa_harness {

/// The share of the `left` time of a run that a check gets as it starts, when
/// `checks_left` checks (it among them) are still to start and `workers` run
/// them side by side: each worker still has about `checks_left / workers`
/// checks ahead of it, rounded up. A check that ends early leaves more time
/// for the shares after it; none is below zero.
[[nodiscard]] std::chrono::nanoseconds soak_share(std::chrono::nanoseconds left,
                                                  std::uint32_t checks_left, std::uint32_t workers);

}  // namespace vexa_harness
