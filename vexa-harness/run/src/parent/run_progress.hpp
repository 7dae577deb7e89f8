// The progress line's view of a supervised run: the books for what is done,
// the board and the workers for what runs now.
#pragma once

#include <span>

#include "channel/check_board.hpp"
#include "ledger/run_ledger.hpp"
#include "parent/progress_line.hpp"
#include "parent/worker_handle.hpp"

namespace vexa_harness {

/// The run at `now`: the checks filed in `ledger`, and each check that one of
/// `workers` runs, in run order, with the case its beacon on `board` names.
[[nodiscard]] ProgressSnapshot progress_snapshot(const RunLedger& ledger, const CheckBoard& board,
                                                 std::span<const WorkerHandle> workers,
                                                 Clock::time_point now);

}  // namespace vexa_harness
