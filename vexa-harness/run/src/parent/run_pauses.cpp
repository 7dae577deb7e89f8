/*
 * Freezes the whole run and keeps each standstill as an interval, which the time query clips to
 * the span asked about.
 */
#include "parent/run_pauses.hpp"

#include <algorithm>

#include "platform/run_signals.hpp"

namespace vexa_harness {

void RunPauses::pause(std::span<WorkerHandle> workers) {
  const Clock::time_point stopped = Clock::now();
  for (WorkerHandle& worker : workers) worker.stop();
  stop_this_process();
  for (WorkerHandle& worker : workers) worker.resume();
  pauses_.emplace_back(stopped, Clock::now());
}

Clock::duration RunPauses::stopped_between(Clock::time_point since, Clock::time_point now) const {
  Clock::duration stopped{};
  for (const auto& [begin, end] : pauses_) {
    const Clock::time_point from = std::max(begin, since);
    const Clock::time_point to = std::min(end, now);
    // A pause from 10 s to 20 s counts 5 s towards a span of 15 s to 30 s; one outside the span
    // adds nothing.
    if (to > from) stopped += to - from;
  }
  return stopped;
}

}  // namespace vexa_harness
