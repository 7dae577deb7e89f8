#include "parent/dispatcher.hpp"

#include <poll.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "check/failure_words.hpp"
#include "parent/run_progress.hpp"
#include "platform/leftover_processes.hpp"
#include "platform/run_signals.hpp"
#include "platform/stop_cause.hpp"

namespace vexa_harness {
namespace {

// How often the loop wakes to redraw the progress line: often enough to look
// alive, rarely enough to cost nothing.
constexpr std::chrono::milliseconds progress_period{250};

}  // namespace

Dispatcher::Dispatcher(RunLedger& ledger, CheckBoard board, const SignalEvents& signals,
                       ProgressLine* progress)
    : ledger_(ledger), board_(std::move(board)), signals_(signals), progress_(progress) {}

Dispatcher::~Dispatcher() {
  for (WorkerHandle& worker : workers_) {
    if (!worker.reaped()) worker.kill_group();
  }
  for (WorkerHandle& worker : workers_) worker.wait();
}

std::expected<void, RunError> Dispatcher::start_worker() {
  // The first seat no running worker sits in; a worker that ended left its own.
  std::uint32_t seat = 0;
  while (std::ranges::find(workers_, seat, &WorkerHandle::seat) != workers_.end()) ++seat;
  std::expected<WorkerHandle, RunError> worker =
      WorkerHandle::start(ledger_, board_, next_id_++, seat);
  if (!worker) return std::unexpected(worker.error());
  workers_.push_back(*std::move(worker));
  return {};
}

std::expected<void, RunError> Dispatcher::start_workers(Seats seats) {
  while (workers_.size() < board_.seats() && (seats == Seats::Every || claims_left())) {
    if (std::expected<void, RunError> started = start_worker(); !started) {
      if (workers_.empty()) return started;
      break;  // fewer workers, but the run goes on
    }
  }
  return {};
}

void Dispatcher::file(CheckRecord record) {
  // A check's time is its running time, as its limit counts it: the time the
  // run stood stopped (Ctrl-Z) while it ran is not its own.
  if (const std::optional<Clock::time_point> start = board_.started(record.check)) {
    const auto end = *start + std::chrono::duration_cast<Clock::duration>(record.duration);
    record.duration -= pauses_.stopped_between(*start, end);
  }
  ledger_.file(std::move(record));
  // Workers claim on the board: past the allowed failures its claims end.
  if (!ledger_.takes_checks()) board_.stop();
}

void Dispatcher::read_records(WorkerHandle& worker) {
  worker.read_pipe();
  while (std::optional<CheckRecord> record = worker.take_record()) {
    idle_deaths_ = 0;
    file(*std::move(record));
  }
}

std::vector<pid_t> Dispatcher::worker_pids() const {
  std::vector<pid_t> pids;
  pids.reserve(workers_.size());
  for (const WorkerHandle& worker : workers_) {
    if (!worker.reaped()) pids.push_back(worker.pid());
  }
  return pids;
}

bool Dispatcher::file_end_of(WorkerHandle& worker, int status) {
  read_records(worker);
  worker.finish_reading();
  const std::vector<std::uint32_t> unreported = worker.unreported_claims();
  if (unreported.empty()) return false;
  // After a garbled pipe the first one wrote the garbage, and the ones after
  // it run again elsewhere.
  for (const std::uint32_t later : std::span(unreported).subspan(1)) board_.release(later);
  CheckRecord record = worker.end_record(unreported.front(), status);
  // What the check left running was handed to the harness when its worker
  // died. In a group the harness ended, the rest is dying, not left running.
  if (worker.group_killed()) reap_killed_group(worker.pid());
  for (const std::string& note : end_leftover_processes(worker_pids())) {
    record.captured_error += note + '\n';
  }
  file(std::move(record));
  return true;
}

std::expected<void, RunError> Dispatcher::worker_ended(WorkerHandle& worker, int status) {
  const bool ended_in_a_check = file_end_of(worker, status);
  const bool ran_any = worker.reported_any() || ended_in_a_check;
  const bool ended_cleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  idle_deaths_ = ran_any || ended_cleanly ? 0 : idle_deaths_ + 1;
  if (idle_deaths_ >= 3) {
    return std::unexpected(
        RunError{.kind = RunErrorKind::Workers,
                 .error_number = 0,
                 .text = fmt::format("a worker process ended before it ran a check: {}",
                                     worker_end_message(status))});
  }
  return {};
}

std::expected<bool, RunError> Dispatcher::reap_workers() {
  // SIGCHLD says that some child ended or stopped, not which, and several may have.
  bool any_ended = false;
  for (;;) {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, WNOHANG | WUNTRACED);
    if (pid < 0 && errno == EINTR) continue;
    // None has ended, or no child is left (ECHILD, its one other failure).
    if (pid <= 0) return any_ended;
    const auto at = std::ranges::find(workers_, pid, &WorkerHandle::pid);
    // A process a check left behind, adopted and ended on its own: reaped, nothing more.
    if (at == workers_.end()) continue;
    if (WIFSTOPPED(status)) {
      // A check that stops its own process would hold its check for ever: it
      // fails. A stop from outside is waited out: the worker goes on, and
      // its time limit runs on as it would have.
      if (stopped_itself(pid)) {
        at->kill_stopped(WSTOPSIG(status));
      } else {
        static_cast<void>(::kill(pid, SIGCONT));
      }
      continue;
    }
    at->mark_reaped();
    any_ended = true;
    if (auto handled = worker_ended(*at, status); !handled) return std::unexpected(handled.error());
    workers_.erase(at);
  }
}

void Dispatcher::enforce_time_limits(Clock::time_point now) {
  const std::optional<std::chrono::seconds> limit = ledger_.plan().time_limit;
  if (!limit) return;
  for (WorkerHandle& worker : workers_) {
    const std::optional<std::uint32_t> check = worker.running_check();
    if (!check) continue;
    const std::optional<Clock::time_point> start = board_.started(*check);
    // The time the run stood stopped is no check's.
    if (start && now - *start - pauses_.stopped_between(*start, now) >= *limit) {
      worker.kill_past_time_limit(*check);
    }
  }
}

int Dispatcher::poll_timeout(Clock::time_point now) const {
  const std::optional<std::chrono::seconds> limit = ledger_.plan().time_limit;
  if (!limit) {
    return progress_ != nullptr ? static_cast<int>(progress_period.count()) : -1;
  }
  // A worker between two checks claims its next one any moment now; nothing
  // wakes the harness when it does, so look again soon.
  constexpr Clock::duration soon = std::chrono::milliseconds(10);
  const bool claims_pending = claims_left();
  std::optional<Clock::duration> nearest;
  for (const WorkerHandle& worker : workers_) {
    // One the harness has ended says so through the signalfd as it ends: its
    // limit, long past, would only keep the loop from sleeping.
    if (worker.group_killed()) continue;
    const std::optional<std::uint32_t> check = worker.running_check();
    if (!check && !claims_pending) continue;
    // Claimed a moment ago and not yet marked started: look again soon too.
    const std::optional<Clock::time_point> start =
        check ? board_.started(*check) : std::optional<Clock::time_point>();
    const Clock::duration left =
        start ? *start + *limit + pauses_.stopped_between(*start, now) - now : soon;
    nearest = std::min(nearest.value_or(left), left);
  }
  if (progress_ != nullptr) {
    nearest = std::min<Clock::duration>(nearest.value_or(progress_period), progress_period);
  }
  if (!nearest) return -1;
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(*nearest).count();
  return static_cast<int>(std::clamp<std::int64_t>(milliseconds, 0, 60'000));
}

void Dispatcher::interrupt() {
  for (WorkerHandle& worker : workers_) worker.kill_group();
  for (WorkerHandle& worker : workers_) {
    worker.wait();
    // Records written before the signal still count; a garbled tail does not.
    read_records(worker);
    worker.finish_reading();
    for (const std::uint32_t check : worker.unreported_claims()) {
      file(worker.stopped_record(check));
    }
  }
  workers_.clear();
  // Whatever the checks left running was adopted by the harness as their
  // workers died. The interrupt is the run's verdict: nothing is said of them.
  static_cast<void>(end_leftover_processes());
}

std::expected<std::optional<int>, RunError> Dispatcher::run() {
  if (auto started = start_workers(Seats::Every); !started) {
    return std::unexpected(started.error());
  }
  std::optional<int> interrupted;
  while (!workers_.empty()) {
    std::vector<pollfd> watched;
    watched.reserve(1 + workers_.size());
    watched.push_back({.fd = signals_.fd(), .events = POLLIN, .revents = 0});
    // poll passes over a negative descriptor: a pipe that has nothing more to say.
    for (const WorkerHandle& worker : workers_) {
      watched.push_back({.fd = worker.watched_fd(), .events = POLLIN, .revents = 0});
    }
    const int ready = ::poll(watched.data(), watched.size(), poll_timeout(Clock::now()));
    if (ready < 0 && errno != EINTR) {
      return std::unexpected(system_error(RunErrorKind::Workers, "cannot watch the workers"));
    }
    for (std::size_t at = 0; at < workers_.size(); ++at) {
      if (watched[1 + at].revents != 0) read_records(workers_[at]);
    }
    bool stop_asked = false;
    while (const std::optional<int> signal = signals_.take()) {
      if (is_job_control(*signal)) {
        stop_asked = true;
      } else if (*signal != SIGCHLD) {
        interrupted = interrupted.value_or(*signal);
      }
    }
    if (stop_asked && !interrupted) pauses_.pause(workers_);
    if (interrupted) {
      // From here a second signal ends the process at once.
      BlockedRunSignals::release_interrupts();
      interrupt();
      break;
    }
    const std::expected<bool, RunError> any_ended = reap_workers();
    if (!any_ended) return std::unexpected(any_ended.error());
    // A worker that ended hands its unstarted checks to a new one.
    if (*any_ended) {
      if (auto started = start_workers(Seats::WhileChecksLeft); !started) {
        return std::unexpected(started.error());
      }
    }
    enforce_time_limits(Clock::now());
    if (progress_ != nullptr) {
      progress_->show(progress_snapshot(ledger_, board_, workers_, Clock::now()));
    }
  }
  // Whatever is still left, whoever started it: the run never leaves a process
  // behind. What a check left was told with its record as its worker died.
  static_cast<void>(end_leftover_processes());
  return interrupted;
}

}  // namespace vexa_harness
