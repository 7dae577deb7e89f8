// The supervised run's loop: it owns the run's state (a record per check, the
// failures so far, the workers), starts workers while checks are left, files
// what they send, fails the check a worker ends in, enforces time limits,
// takes interrupts as events and shows progress.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "channel/check_board.hpp"
#include "parent/progress_line.hpp"
#include "reports/check_record.hpp"
#include "ledger/run_plan.hpp"
#include "parent/signal_events.hpp"
#include "parent/worker_handle.hpp"

namespace vexa_harness {

class Dispatcher {
 public:
  /// For `plan`, its checks on `board`, as many workers at once as the board
  /// has seats; `signals` brings the run's blocked signals; `progress`, if
  /// any, is shown as the loop wakes.
  Dispatcher(const SupervisorPlan& plan, CheckBoard board, SignalEvents signals,
             ProgressLine* progress);
  /// Ends and reaps any worker still running: only a run that failed leaves one.
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  /// Runs the plan to its end, or to an interrupt; see `run_supervised`.
  [[nodiscard]] std::expected<SupervisedRun, std::string> run();

 private:
  using Clock = std::chrono::steady_clock;
  /// Which empty seats get a worker: all of them as the run starts; later
  /// only while some check is left to claim.
  enum class Seats { Every, WhileChecksLeft };

  [[nodiscard]] std::expected<void, std::string> start_worker();
  /// Fails only when no worker runs: fewer than asked is still a run.
  [[nodiscard]] std::expected<void, std::string> start_workers(Seats seats);
  void read_records(WorkerProcess& worker);
  void file(CheckRecord record);
  /// Handles every worker that ended or stopped since the last look; true
  /// when one ended.
  [[nodiscard]] std::expected<bool, std::string> reap_workers();
  [[nodiscard]] std::expected<void, std::string> worker_ended(WorkerProcess& worker, int status);
  void enforce_time_limits(Clock::time_point now);
  [[nodiscard]] int poll_timeout(Clock::time_point now) const;
  [[nodiscard]] ProgressSnapshot progress_snapshot(Clock::time_point now) const;
  [[nodiscard]] CheckProgress check_progress(std::uint32_t check, Clock::time_point started,
                                             Clock::time_point now) const;
  void interrupt();
  [[nodiscard]] bool claims_left() const { return !board_.stopped() && board_.unclaimed() != 0; }
  [[nodiscard]] std::vector<pid_t> worker_pids() const;

  const SupervisorPlan& plan_;
  CheckBoard board_;
  SignalEvents signals_;
  ProgressLine* progress_;
  Clock::time_point start_ = Clock::now();
  std::vector<std::optional<CheckRecord>> records_;
  std::vector<WorkerProcess> workers_;
  std::uint32_t next_id_ = 1;
  std::uint32_t filed_ = 0;  // checks with a record
  std::uint32_t failures_ = 0;
  // Workers that ended without running a check, one after another: a
  // process that cannot even reach its first check must not be restarted
  // for ever.
  std::uint32_t idle_deaths_ = 0;
};

}  // namespace vexa_harness
