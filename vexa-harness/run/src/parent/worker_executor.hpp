// Runs a run's checks in worker processes and collects one record per check,
// whatever each check does: a crash, an exit or a hang ends its worker, fails
// that check alone, and a new worker takes over the rest.
#pragma once

#include <expected>
#include <string>

#include "parent/progress_line.hpp"
#include "ledger/run_plan.hpp"

namespace vexa_harness {

/// Runs `plan`. SIGINT, SIGTERM and SIGHUP are taken as events, never in a
/// handler: the first stops every worker and ends the run with the finished
/// records, the rest marked stopped; after it they are back to their default,
/// so a second one ends the process at once. Fails, with one line, only when
/// no worker can be started or a worker's record is garbled. With `progress`,
/// the loop wakes every quarter of a second and shows it where the running
/// checks' beacons are; erasing the line is the caller's.
[[nodiscard]] std::expected<SupervisedRun, std::string> run_supervised(
    const SupervisorPlan& plan, ProgressLine* progress = nullptr);

}  // namespace vexa_harness
