// The loop of a worker process: claim a check, run it, send its record.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "channel/check_board.hpp"
#include "check/output_files.hpp"
#include "vexa_testkit/registration.hpp"
#include "vexa_testkit/seeded_cases.hpp"

namespace vexa_harness {

struct WorkerPlan {
  /// The run's checks, in run order; the board's slots follow it.
  std::span<const vexa_testkit::Registration* const> checks;
  /// How every check's seeded cases run; each gets its own beacon.
  vexa_testkit::CaseSettings settings;
  /// Under `--soak-for`: when the run's budget ends, and how many workers
  /// share it; each check's `soak_for` is its share of the time left.
  std::optional<std::chrono::steady_clock::time_point> soak_until;
  std::uint32_t workers = 1;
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
