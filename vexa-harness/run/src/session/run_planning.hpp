// What a command line asks of a run, as a plan the executors follow.
#pragma once

#include <span>

#include "command_line/run_options.hpp"
#include "ledger/run_plan.hpp"

namespace vexa_harness {

/// The plan for `checks`, in run order, as `options` ask: their case settings,
/// how many workers, each check's time limit, the allowed failures.
[[nodiscard]] RunPlan plan_of(const RunOptions& options,
                              std::span<const vexa_testkit::Registration* const> checks);

}  // namespace vexa_harness
