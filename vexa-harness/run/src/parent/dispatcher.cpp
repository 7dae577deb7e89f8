#include "parent/dispatcher.hpp"

#include <poll.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "platform/leftover_processes.hpp"
#include "session/run_signals.hpp"
#include "check/failure_words.hpp"

namespace vexa_harness {
namespace {

// How often the loop wakes to redraw the progress line: often enough to look
// alive, rarely enough to cost nothing.
constexpr std::chrono::milliseconds progress_period{250};

}  // namespace

Dispatcher::Dispatcher(const SupervisorPlan& plan, CheckBoard board, SignalEvents signals,
                       ProgressLine* progress)
    : plan_(plan),
      board_(std::move(board)),
      signals_(std::move(signals)),
      progress_(progress),
      records_(plan.checks.size()) {}

Dispatcher::~Dispatcher() {
  for (WorkerProcess& worker : workers_) {
    if (!worker.reaped()) worker.kill_group();
  }
  for (WorkerProcess& worker : workers_) worker.wait();
}

std::expected<void, std::string> Dispatcher::start_worker() {
  // The first seat no running worker sits in; a worker that ended left its own.
  std::uint32_t seat = 0;
  while (std::ranges::find(workers_, seat, &WorkerProcess::seat) != workers_.end()) ++seat;
  std::optional<Clock::time_point> soak_until;
  if (plan_.settings.soak_for) soak_until = start_ + *plan_.settings.soak_for;
  std::expected<WorkerProcess, std::string> worker =
      WorkerProcess::start(plan_, board_, next_id_++, seat, soak_until);
  if (!worker) return std::unexpected(worker.error());
  workers_.push_back(*std::move(worker));
  return {};
}

std::expected<void, std::string> Dispatcher::start_workers(Seats seats) {
  while (workers_.size() < board_.seats() && (seats == Seats::Every || claims_left())) {
    if (std::expected<void, std::string> started = start_worker(); !started) {
      if (workers_.empty()) return started;
      break;  // fewer workers, but the run goes on
    }
  }
  return {};
}

void Dispatcher::file(CheckRecord record) {
  if (is_failure(record.outcome)) ++failures_;
  const std::uint32_t check = record.check;
  if (!records_[check]) ++filed_;
  records_[check] = std::move(record);
  if (plan_.abort_after && failures_ >= *plan_.abort_after) board_.stop();
}

void Dispatcher::read_records(WorkerProcess& worker) {
  worker.read_pipe();
  while (std::optional<CheckRecord> record = worker.take_record(records_)) {
    idle_deaths_ = 0;
    file(*std::move(record));
  }
}

std::vector<pid_t> Dispatcher::worker_pids() const {
  std::vector<pid_t> pids;
  pids.reserve(workers_.size());
  for (const WorkerProcess& worker : workers_) {
    if (!worker.reaped()) pids.push_back(worker.pid());
  }
  return pids;
}

std::expected<void, std::string> Dispatcher::worker_ended(WorkerProcess& worker, int status) {
  read_records(worker);
  std::optional<CheckRecord> record = worker.record_of_end(status, records_, worker_pids());
  const bool ran_any = worker.reported_any() || record;
  if (record) file(*std::move(record));
  const bool ended_cleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  idle_deaths_ = ran_any || ended_cleanly ? 0 : idle_deaths_ + 1;
  if (idle_deaths_ >= 3) {
    return std::unexpected(fmt::format("a worker process ended before it ran a check: {}",
                                       worker_end_message(status)));
  }
  return {};
}

std::expected<bool, std::string> Dispatcher::reap_workers() {
  // SIGCHLD says that some child ended or stopped, not which, and several may have.
  bool any_ended = false;
  for (;;) {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, WNOHANG | WUNTRACED);
    if (pid < 0 && errno == EINTR) continue;
    // None has ended, or no child is left (ECHILD, its one other failure).
    if (pid <= 0) return any_ended;
    const auto at = std::ranges::find(workers_, pid, &WorkerProcess::pid);
    // A process a check left behind, adopted and ended on its own: reaped, nothing more.
    if (at == workers_.end()) continue;
    if (WIFSTOPPED(status)) {
      at->kill_stopped(WSTOPSIG(status));
      continue;
    }
    at->mark_reaped();
    any_ended = true;
    if (auto handled = worker_ended(*at, status); !handled) return std::unexpected(handled.error());
    workers_.erase(at);
  }
}

void Dispatcher::enforce_time_limits(Clock::time_point now) {
  if (!plan_.time_limit) return;
  for (WorkerProcess& worker : workers_) {
    const std::optional<std::uint32_t> check = worker.running_check(records_);
    if (!check) continue;
    const std::optional<Clock::time_point> start = board_.started(*check);
    if (start && now - *start >= *plan_.time_limit) worker.kill_past_time_limit(*check);
  }
}

int Dispatcher::poll_timeout(Clock::time_point now) const {
  if (!plan_.time_limit) {
    return progress_ != nullptr ? static_cast<int>(progress_period.count()) : -1;
  }
  // A worker between two checks claims its next one any moment now; nothing
  // wakes the harness when it does, so look again soon.
  constexpr Clock::duration soon = std::chrono::milliseconds(10);
  const bool claims_pending = claims_left();
  std::optional<Clock::duration> nearest;
  for (const WorkerProcess& worker : workers_) {
    const std::optional<std::uint32_t> check = worker.running_check(records_);
    if (!check && !claims_pending) continue;
    // Claimed a moment ago and not yet marked started: look again soon too.
    const std::optional<Clock::time_point> start =
        check ? board_.started(*check) : std::optional<Clock::time_point>();
    const Clock::duration left = start ? *start + *plan_.time_limit - now : soon;
    nearest = std::min(nearest.value_or(left), left);
  }
  if (progress_ != nullptr) {
    nearest = std::min<Clock::duration>(nearest.value_or(progress_period), progress_period);
  }
  if (!nearest) return -1;
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(*nearest).count();
  return static_cast<int>(std::clamp<std::int64_t>(milliseconds, 0, 60'000));
}

CheckProgress Dispatcher::check_progress(std::uint32_t check, Clock::time_point started,
                                         Clock::time_point now) const {
  const vexa_testkit::CaseSettings& settings = plan_.settings;
  const vexa_testkit::Registration& registration = *plan_.checks[check];
  CheckProgress progress{.name = registration.name,
                         .numbered = registration.case_count != 0,
                         .examined = 0,
                         .total = std::nullopt,
                         .running_for = now - started,
                         .left = std::nullopt};
  // The beacon names the case being drawn: those before it are done.
  const std::uint32_t reached = board_.current_case(check).value_or(0);
  if (settings.only_case) {
    progress.total = 1;
  } else if (settings.soak_for) {
    progress.examined = vexa_testkit::cases_in_shard(reached, settings.shard);
    // The budget is the run's: what is left of it for every check.
    progress.left =
        std::max<Clock::duration>(start_ + *settings.soak_for - now, Clock::duration::zero());
  } else {
    progress.examined = vexa_testkit::cases_in_shard(reached, settings.shard);
    // Within 32 bits: the harness refuses a soak factor that is not.
    progress.total =
        vexa_testkit::cases_in_shard(registration.case_count * settings.soak, settings.shard);
  }
  return progress;
}

ProgressSnapshot Dispatcher::progress_snapshot(Clock::time_point now) const {
  ProgressSnapshot snapshot{.elapsed = now - start_,
                            .finished = filed_,
                            .checks = static_cast<std::uint32_t>(records_.size()),
                            .running = {}};
  std::vector<std::uint32_t> running;
  running.reserve(workers_.size());
  for (const WorkerProcess& worker : workers_) {
    if (const std::optional<std::uint32_t> check = worker.unreported_check(records_)) {
      running.push_back(*check);
    }
  }
  // In run order, whichever worker took each.
  std::ranges::sort(running);
  for (const std::uint32_t check : running) {
    if (const std::optional<Clock::time_point> started = board_.started(check)) {
      snapshot.running.push_back(check_progress(check, *started, now));
    }
  }
  return snapshot;
}

void Dispatcher::interrupt() {
  for (WorkerProcess& worker : workers_) worker.kill_group();
  for (WorkerProcess& worker : workers_) {
    worker.wait();
    // Records written before the signal still count; a garbled tail does not.
    read_records(worker);
    for (CheckRecord& record : worker.stopped_records(records_)) file(std::move(record));
  }
  workers_.clear();
  // Whatever the checks left running was adopted by the harness as their
  // workers died. The interrupt is the run's verdict: nothing is said of them.
  static_cast<void>(end_leftover_processes());
  for (std::uint32_t check = 0; check < records_.size(); ++check) {
    if (!records_[check]) file(bare_record(check, Stopped{}));
  }
}

std::expected<SupervisedRun, std::string> Dispatcher::run() {
  SupervisedRun run;
  if (auto started = start_workers(Seats::Every); !started) {
    return std::unexpected(started.error());
  }
  while (!workers_.empty()) {
    std::vector<pollfd> watched;
    watched.reserve(1 + workers_.size());
    watched.push_back({.fd = signals_.fd(), .events = POLLIN, .revents = 0});
    // poll passes over a negative descriptor: a pipe that has nothing more to say.
    for (const WorkerProcess& worker : workers_) {
      watched.push_back({.fd = worker.watched_fd(), .events = POLLIN, .revents = 0});
    }
    const int ready = ::poll(watched.data(), watched.size(), poll_timeout(Clock::now()));
    if (ready < 0 && errno != EINTR) {
      return std::unexpected(fmt::format("cannot watch the workers: {}", std::strerror(errno)));
    }
    for (std::size_t at = 0; at < workers_.size(); ++at) {
      if (watched[1 + at].revents != 0) read_records(workers_[at]);
    }
    std::optional<int> interrupted;
    while (const std::optional<int> signal = signals_.take()) {
      if (*signal != SIGCHLD) interrupted = interrupted.value_or(*signal);
    }
    if (interrupted) {
      // From here a second signal ends the process at once.
      BlockedRunSignals::release_interrupts();
      interrupt();
      run.interrupted_by = interrupted;
      break;
    }
    const std::expected<bool, std::string> any_ended = reap_workers();
    if (!any_ended) return std::unexpected(any_ended.error());
    // A worker that ended hands its unstarted checks to a new one.
    if (*any_ended) {
      if (auto started = start_workers(Seats::WhileChecksLeft); !started) {
        return std::unexpected(started.error());
      }
    }
    enforce_time_limits(Clock::now());
    if (progress_ != nullptr) progress_->show(progress_snapshot(Clock::now()));
  }
  // Whatever is still left, whoever started it: the run never leaves a process
  // behind. What a check left was told with its record as its worker died.
  static_cast<void>(end_leftover_processes());
  // Checks no worker claimed: the run stopped after its allowed failures.
  for (std::uint32_t check = 0; check < records_.size(); ++check) {
    if (!records_[check]) records_[check] = bare_record(check, NotRun{});
  }
  for (std::optional<CheckRecord>& record : records_) {
    // NOLINTNEXTLINE(bugprone-unchecked-optional-access): every check has a record here
    run.records.push_back(*std::move(record));
  }
  run.elapsed = Clock::now() - start_;
  return run;
}

}  // namespace vexa_harness
