// What a run of checks is asked to do and what it hands back, whether its
// checks run in worker processes or in the harness's own.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "reports/check_record.hpp"
#include "vexa_testkit/registration.hpp"
#include "vexa_testkit/seeded_cases.hpp"

namespace vexa_harness {

struct SupervisorPlan {
  /// The run's checks, in run order.
  std::span<const vexa_testkit::Registration* const> checks;
  /// Every check's; `soak_for`, when set, is the whole run's budget, which
  /// each check gets its share of as it starts.
  vexa_testkit::CaseSettings settings;
  /// At most this many workers at once (at least one).
  std::uint32_t workers = 1;
  /// Per check; nothing: no limit.
  std::optional<std::chrono::seconds> time_limit;
  /// No check starts once this many have failed.
  std::optional<std::uint32_t> abort_after;
};

struct SupervisedRun {
  /// One per check, in run order.
  std::vector<CheckRecord> records;
  /// SIGINT, SIGTERM or SIGHUP, when one ended the run early.
  std::optional<int> interrupted_by;
  std::chrono::nanoseconds elapsed{};
};

/// The record of a check that left nothing but its outcome: one the run never
/// started, or stopped before its worker was seen holding it.
[[nodiscard]] inline CheckRecord bare_record(std::uint32_t check, CheckOutcome outcome) {
  return CheckRecord{.check = check,
                     .outcome = std::move(outcome),
                     .captured_output = {},
                     .captured_error = {},
                     .duration = {},
                     .cases = std::nullopt};
}

}  // namespace vexa_harness
