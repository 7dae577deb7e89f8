// The supervised run's loop: it starts workers while checks are left, files
// what they send in the ledger, fails the check a worker ends in, enforces
// time limits, takes interrupts as events and shows progress. The books are
// the ledger's; each worker's process, the handle's.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "channel/check_board.hpp"
#include "ledger/run_error.hpp"
#include "ledger/run_ledger.hpp"
#include "parent/progress_line.hpp"
#include "parent/run_pauses.hpp"
#include "parent/worker_handle.hpp"
#include "platform/signal_events.hpp"

namespace vexa_harness {

class Dispatcher {
 public:
  /// For the checks of `ledger`, claimed on `board`, as many workers at once
  /// as the board has seats; `signals` brings the run's blocked signals;
  /// `progress`, if any, is shown as the loop wakes.
  Dispatcher(RunLedger& ledger, CheckBoard board, const SignalEvents& signals,
             ProgressLine* progress);
  /// Ends and reaps any worker still running: only a run that failed leaves one.
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  /// Runs the checks to their end, or to an interrupt: then its signal.
  [[nodiscard]] std::expected<std::optional<int>, RunError> run();

 private:
  /// Which empty seats get a worker: all of them as the run starts; later
  /// only while some check is left to claim.
  enum class Seats { Every, WhileChecksLeft };

  [[nodiscard]] std::expected<void, RunError> start_worker();
  /// Fails only when no worker runs: fewer than asked is still a run.
  [[nodiscard]] std::expected<void, RunError> start_workers(Seats seats);
  void read_records(WorkerHandle& worker);
  void file(CheckRecord record);
  /// Handles every worker that ended or stopped since the last look; true
  /// when one ended.
  [[nodiscard]] std::expected<bool, RunError> reap_workers();
  [[nodiscard]] std::expected<void, RunError> worker_ended(WorkerHandle& worker, int status);
  /// Files the failure of the check `worker` ended in, if it ended in one,
  /// with what the check left running; true when it did.
  bool file_end_of(WorkerHandle& worker, int status);
  void enforce_time_limits(Clock::time_point now);
  [[nodiscard]] int poll_timeout(Clock::time_point now) const;
  void interrupt();
  [[nodiscard]] bool claims_left() const { return !board_.stopped() && board_.unclaimed() != 0; }
  [[nodiscard]] std::vector<pid_t> worker_pids() const;

  RunLedger& ledger_;
  CheckBoard board_;
  const SignalEvents& signals_;
  ProgressLine* progress_;
  std::vector<WorkerHandle> workers_;
  RunPauses pauses_;
  std::uint32_t next_id_ = 1;
  // Workers that ended without running a check, one after another: a
  // process that cannot even reach its first check must not be restarted
  // for ever.
  std::uint32_t idle_deaths_ = 0;
};

}  // namespace vexa_harness
