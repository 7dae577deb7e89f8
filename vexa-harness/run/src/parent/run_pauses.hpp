// Job control for a supervised run: a Ctrl-Z (SIGTSTP), or SIGTTIN or
// SIGTTOU, sent to the run stops its workers, which sit in process groups of
// their own that the terminal never signals, then the run itself; SIGCONT to
// the run continues them. The time the run spent stopped is no check's.
#pragma once

#include <span>
#include <utility>
#include <vector>

#include "ledger/case_settings.hpp"
#include "parent/worker_handle.hpp"

namespace vexa_harness {

class RunPauses {
 public:
  /// Stops `workers` and then this process; once this process is continued,
  /// continues them and keeps how long the run stood still.
  void pause(std::span<WorkerHandle> workers);

  /// How much of the time from `since` to `now` the run spent stopped.
  [[nodiscard]] Clock::duration stopped_between(Clock::time_point since,
                                                Clock::time_point now) const;

 private:
  std::vector<std::pair<Clock::time_point, Clock::time_point>> pauses_;
};

}  // namespace vexa_harness
