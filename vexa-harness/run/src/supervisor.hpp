// Runs a run's checks in worker processes and collects one record per check,
// whatever each check does: a crash, an exit or a hang ends its worker, fails
// that check alone, and a new worker takes over the rest.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "reports/check_record.hpp"
#include "progress_line.hpp"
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

/// Runs `plan`. SIGINT, SIGTERM and SIGHUP are taken as events, never in a
/// handler: the first stops every worker and ends the run with the finished
/// records, the rest marked stopped; after it they are back to their default,
/// so a second one ends the process at once. Fails, with one line, only when
/// no worker can be started or a worker's record is garbled. With `progress`,
/// the loop wakes every quarter of a second and shows it where the running
/// checks' beacons are; erasing the line is the caller's.
[[nodiscard]] std::expected<SupervisedRun, std::string> run_supervised(
    const SupervisorPlan& plan, ProgressLine* progress = nullptr);

/// Runs every check of `plan` in this process, one after another: for a
/// debugger. Nothing guards against a crash, an exit or a hang.
[[nodiscard]] std::expected<SupervisedRun, std::string> run_in_process(const SupervisorPlan& plan);

}  // namespace vexa_harness
