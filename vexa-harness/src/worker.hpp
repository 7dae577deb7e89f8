// The loop of a worker process: claim a check, run it, send its record.
#pragma once

#include <cstdint>
#include <span>

#include "check_board.hpp"
#include "output_files.hpp"
#include "vexa_testkit/registration.hpp"
#include "vexa_testkit/seeded_cases.hpp"

namespace vexa_harness {

struct WorkerPlan {
  /// The run's checks, in run order; the board's slots follow it.
  std::span<const vexa_testkit::Registration* const> checks;
  /// How every check's seeded cases run; each gets its own beacon.
  vexa_testkit::CaseSettings settings;
  std::uint32_t id = 0;
  /// The write end of this worker's pipe to the harness.
  int records = -1;
};

/// Becomes the worker process that `plan` describes, in the child of a fork:
/// its own process group, killed with the harness, standard input empty,
/// standard output and error in `files`. Claims checks from `board` one after
/// another and writes each one's record as one frame; ends the process with
/// status 0 when no check is left, 1 when the harness stopped listening.
[[noreturn]] void run_worker(const WorkerPlan& plan, CheckBoard& board, const OutputFiles& files);

}  // namespace vexa_harness
