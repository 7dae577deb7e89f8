// The run without workers: every check in the harness's own process, for a
// debugger.
#pragma once

#include <expected>
#include <string>

#include "ledger/run_plan.hpp"

namespace vexa_harness {

/// Runs every check of `plan` in this process, one after another, each with
/// its output captured; `time_limit` and `workers` do not apply. Nothing
/// guards against a crash or a hang; an exit ends the run with 101 and a
/// line naming the check. Fails only when the captures cannot be made.
[[nodiscard]] std::expected<SupervisedRun, std::string> run_in_process(const SupervisorPlan& plan);

}  // namespace vexa_harness
