// The one place that says how a check's seeded cases run in this run, and how
// far along a running check is: each executor starts a check with
// `check_settings`, and the progress line reads `case_progress`.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "ledger/run_plan.hpp"
#include "vexa_testkit/case_run.hpp"

namespace vexa_harness {

using Clock = std::chrono::steady_clock;

/// The share of the `left` time of a run that a check gets as it starts, with
/// `checks_left` of the run's `checks` (it among them) still to start on
/// `workers` workers side by side: `left` divided by the rounds still ahead of
/// each worker, its own among them. The checks make rounds of `workers` each in
/// the order they start, the last round the rest; the check is in the round
/// of the checks that started before it, so a check of round r of R gets
/// `left / (R - r)`. A check that ends early leaves more time for the shares
/// after it; none is below zero, and none passes `left`, so the run ends
/// within its budget plus the case each check is on.
[[nodiscard]] std::chrono::nanoseconds soak_share(std::chrono::nanoseconds left,
                                                  std::uint32_t checks_left, std::uint32_t checks,
                                                  std::uint32_t workers);

/// The settings a check of `plan` starts with at `now`, in a run that started
/// at `run_start`: the plan's, telling `beacon` (if any) each case; under a
/// soak budget, the check's share of what is left of the run's, with
/// `checks_left` of the plan's checks (it among them) still to start on
/// `workers` workers.
[[nodiscard]] vexa_testkit::CaseSettings check_settings(
    const RunPlan& plan, Clock::time_point run_start, Clock::time_point now,
    std::uint32_t checks_left, std::uint32_t workers, vexa_testkit::CaseBeacon* beacon);

/// How far a running check is, as the progress line shows it.
struct CaseProgress {
  /// The cases it has examined so far, the shard's own in a shard.
  std::uint32_t examined = 0;
  /// The cases it examines in all; nothing under a time budget.
  std::optional<std::uint32_t> total;
  /// What remains of the run's time budget, if it has one.
  std::optional<std::chrono::nanoseconds> left;
};

/// Where `check` of `plan` is at `now`, its beacon naming case `reached` (the
/// cases before it are done), in a run that started at `run_start`.
[[nodiscard]] CaseProgress case_progress(const RunPlan& plan,
                                         const vexa_testkit::Registration& check,
                                         std::uint32_t reached, Clock::time_point run_start,
                                         Clock::time_point now);

}  // namespace vexa_harness
