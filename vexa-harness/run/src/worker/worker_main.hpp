// The loop of a worker process: claim a check, run it, send its record.
#pragma once

#include <cstdint>

#include "channel/check_board.hpp"
#include "check/output_files.hpp"
#include "ledger/run_ledger.hpp"

namespace vexa_harness {

struct WorkerPlan {
  /// The run's books as the harness held them at the fork: the plan, its
  /// checks in run order (the board's slots follow it), and the settings each
  /// check starts with. Only read here: the harness keeps the books.
  const RunLedger* ledger = nullptr;
  std::uint32_t id = 0;
  /// Its place on the board, where it names the check it holds.
  std::uint32_t seat = 0;
  /// The write end of this worker's pipe to the harness.
  int records = -1;
};

/// Becomes the worker process that `plan` describes, in the child of a fork:
/// its own process group, killed with the harness, standard input empty,
/// standard output and error in `files`. Claims checks from `board` one after
/// another and writes each one's record as one frame; ends the process with
/// status 0 when no check is left, 1 when the harness stopped listening or
/// the process could not be made a worker.
[[noreturn]] void run_worker(const WorkerPlan& plan, CheckBoard& board, const OutputFiles& files);

}  // namespace vexa_harness
