// Runs a run's checks in worker processes, whatever each check does: a crash,
// an exit or a hang ends its worker, fails that check alone, and a new worker
// takes over the rest.
#pragma once

#include <expected>
#include <optional>

#include "ledger/executor.hpp"
#include "parent/progress_line.hpp"
#include "platform/signal_events.hpp"

namespace vexa_harness {

/// SIGINT, SIGTERM and SIGHUP are taken as events, never in a handler: the
/// first stops every worker and ends the run with the records filed so far;
/// after it they are back to their default, so a second one ends the process
/// at once. Fails, with one line, only when no worker can be started. With a
/// progress line, the loop wakes every quarter of a second and shows it where
/// the running checks' beacons are; erasing the line is the caller's.
class WorkerExecutor final : public Executor {
 public:
  /// The run's signals come through `events`, which outlives it.
  explicit WorkerExecutor(const SignalEvents& events, ProgressLine* progress = nullptr)
      : events_(&events), progress_(progress) {}

  [[nodiscard]] std::expected<std::optional<int>, RunError> run(RunLedger& ledger) override;

 private:
  const SignalEvents* events_;
  ProgressLine* progress_;
};

}  // namespace vexa_harness
