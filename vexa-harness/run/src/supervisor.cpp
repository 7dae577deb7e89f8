#include "supervisor.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "check_board.hpp"
#include "leftover_processes.hpp"
#include "output_files.hpp"
#include "record_codec.hpp"
#include "run_signals.hpp"
#include "unique_fd.hpp"
#include "worker.hpp"
#include "worker_end.hpp"
#include "worker_state.hpp"

namespace vexa_harness {
namespace {

using Clock = std::chrono::steady_clock;

// While it lives, the interrupting signals and SIGCHLD, which the run keeps
// blocked, wait in a signalfd: the run's loop takes them as events, and no
// work is ever done in a handler.
class SignalEvents {
 public:
  SignalEvents() {
    const sigset_t set = run_signal_set(true);
    fd_.reset(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
  }

  [[nodiscard]] int fd() const { return fd_.get(); }

  /// The next signal that arrived, if one did.
  [[nodiscard]] std::optional<int> take() const {
    signalfd_siginfo info{};
    if (::read(fd_.get(), &info, sizeof info) != sizeof info) return std::nullopt;
    return static_cast<int>(info.ssi_signo);
  }

 private:
  UniqueFd fd_;
};

struct Worker {
  std::uint32_t id = 0;
  std::uint32_t seat = 0;  // its place on the board
  pid_t pid = -1;
  UniqueFd records;          // the read end of its pipe
  bool records_open = true;  // false once the worker's end is closed
  OutputFiles files;
  std::string pending;                     // bytes of a record not yet whole
  std::optional<std::uint32_t> timed_out;  // the check it was killed for
  std::optional<int> stopped_by;           // the signal that stopped it, before it was killed
  bool garbled = false;                    // what came through its pipe was no record
  bool group_killed = false;               // the harness ended it and all its group
};

// How often the loop wakes to redraw the progress line: often enough to look
// alive, rarely enough to cost nothing.
constexpr std::chrono::milliseconds progress_period{250};

class Supervisor {
 public:
  Supervisor(const SupervisorPlan& plan, CheckBoard board, ProgressLine* progress)
      : plan_(plan), board_(std::move(board)), records_(plan.checks.size()), progress_(progress) {}

  std::expected<SupervisedRun, std::string> run();

 private:
  std::expected<void, std::string> start_worker();
  std::expected<void, std::string> read_records(Worker& worker);
  std::expected<void, std::string> worker_ended(Worker& worker, int wait_status);
  void kill_group(Worker& worker);
  void enforce_time_limits(Clock::time_point now);
  int poll_timeout(Clock::time_point now) const;
  void interrupt();
  [[nodiscard]] bool any_unclaimed() const;
  [[nodiscard]] std::optional<Clock::time_point> soak_until() const {
    if (!plan_.settings.soak_for) return std::nullopt;
    return start_ + *plan_.settings.soak_for;
  }
  [[nodiscard]] std::vector<pid_t> worker_pids() const;
  [[nodiscard]] Clock::time_point started(std::uint32_t check) const;
  [[nodiscard]] ProgressSnapshot progress_snapshot(Clock::time_point now) const;
  void file(CheckRecord record);
  void mark_garbled(Worker& worker);

  const SupervisorPlan& plan_;
  CheckBoard board_;
  std::vector<std::optional<CheckRecord>> records_;
  std::vector<Worker> workers_;
  std::uint32_t next_id_ = 1;
  std::uint32_t failures_ = 0;
  // Workers that ended without running a check, one after another: a
  // process that cannot even reach its first check must not be restarted
  // for ever.
  std::uint32_t idle_deaths_ = 0;
  SignalEvents signals_;
  Clock::time_point start_ = Clock::now();
  ProgressLine* progress_;
};

std::expected<void, std::string> Supervisor::start_worker() {
  std::expected<OutputFiles, std::string> files = OutputFiles::create();
  if (!files) return std::unexpected(files.error());
  std::array<int, 2> pipe_ends{};
  if (::pipe2(pipe_ends.data(), O_CLOEXEC) != 0) {
    return std::unexpected(fmt::format("cannot start a worker process: {}", std::strerror(errno)));
  }
  UniqueFd read_end(pipe_ends[0]);
  UniqueFd write_end(pipe_ends[1]);
  const std::uint32_t id = next_id_++;
  // The first seat no running worker sits in; a worker that ended left its own.
  std::uint32_t seat = 0;
  while (std::ranges::find(workers_, seat, &Worker::seat) != workers_.end()) ++seat;
  // Nothing buffered may be written twice, once by each process.
  static_cast<void>(std::fflush(nullptr));
  const pid_t pid = ::fork();
  if (pid < 0) {
    return std::unexpected(fmt::format("cannot start a worker process: {}", std::strerror(errno)));
  }
  if (pid == 0) {
    read_end.reset();
    const WorkerPlan worker{.checks = plan_.checks,
                            .settings = plan_.settings,
                            .soak_until = soak_until(),
                            .workers = plan_.workers,
                            .id = id,
                            .seat = seat,
                            .records = write_end.get()};
    run_worker(worker, board_, *files);
  }
  write_end.reset();
  // Set on both sides of the fork, so a signal to the group never misses it.
  static_cast<void>(::setpgid(pid, pid));
  static_cast<void>(::fcntl(read_end.get(), F_SETFL, O_NONBLOCK));
  workers_.push_back(Worker{.id = id,
                            .seat = seat,
                            .pid = pid,
                            .records = std::move(read_end),
                            .records_open = true,
                            .files = *std::move(files),
                            .pending = {},
                            .timed_out = std::nullopt,
                            .stopped_by = std::nullopt,
                            .garbled = false});
  return {};
}

void Supervisor::file(CheckRecord record) {
  if (is_failure(record.outcome)) ++failures_;
  const std::uint32_t check = record.check;
  records_[check] = std::move(record);
  if (plan_.abort_after && failures_ >= *plan_.abort_after) board_.stop();
}

void Supervisor::kill_group(Worker& worker) {
  worker.group_killed = true;
  // The group is the worker and whatever its check started and left in it.
  static_cast<void>(::kill(-worker.pid, SIGKILL));
}

void Supervisor::mark_garbled(Worker& worker) {
  // Only a check can have written into the pipe; which one is settled when the
  // worker, ended here, is seen to end.
  worker.garbled = true;
  worker.pending.clear();
  kill_group(worker);
}

std::expected<void, std::string> Supervisor::read_records(Worker& worker) {
  // Not zeroed: read fills what it returns, and zeroing would touch all
  // sixteen pages of the buffer when a record takes a few hundred bytes.
  std::array<char, 65536> chunk;  // NOLINT(cppcoreguidelines-pro-type-member-init)
  for (;;) {
    if (worker.garbled) return {};
    const ssize_t got = ::read(worker.records.get(), chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) worker.records_open = false;
    if (got <= 0) break;  // drained for now, or the worker's end is closed
    worker.pending.append(chunk.data(), static_cast<std::size_t>(got));
  }
  while (const std::optional<std::size_t> size = complete_frame(worker.pending)) {
    std::expected<CheckRecord, std::string> record =
        decode_record(std::span<const char>(worker.pending).first(*size));
    worker.pending.erase(0, *size);
    if (!record || record->check >= records_.size() || board_.owner(record->check) != worker.id ||
        records_[record->check]) {
      mark_garbled(worker);
      return {};
    }
    idle_deaths_ = 0;
    file(*std::move(record));
  }
  if (impossible_frame(worker.pending)) mark_garbled(worker);
  return {};
}

Clock::time_point Supervisor::started(std::uint32_t check) const {
  return board_.started(check).value_or(Clock::now());
}

std::expected<void, std::string> Supervisor::worker_ended(Worker& worker, int status) {
  if (auto read = read_records(worker); !read) return read;
  // Bytes that never made a whole record were not the worker's.
  if (!worker.pending.empty()) worker.garbled = true;
  // The one check it had claimed and not reported is the one it ended in.
  // Its claims come in table order, so after a garbled pipe the first one
  // unreported wrote the garbage, and the ones after it run again elsewhere.
  bool ran_any = false;
  bool blamed = false;
  for (std::uint32_t check = 0; check < records_.size(); ++check) {
    if (board_.owner(check) != worker.id) continue;
    ran_any = true;
    if (records_[check]) continue;
    if (blamed) {
      board_.release(check);
      continue;
    }
    blamed = true;
    FailureKind kind = WIFEXITED(status) ? FailureKind::Exit : FailureKind::Signal;
    std::string message = worker_end_message(status);
    if (const std::optional<int> fd = board_.broken_channel(check)) {
      kind = FailureKind::Channel;
      message = broken_channel_message(*fd);
    } else if (worker.garbled) {
      kind = FailureKind::Channel;
      message = garbled_channel_message();
    } else if (worker.timed_out == check && plan_.time_limit) {
      kind = FailureKind::Timeout;
      message = time_limit_message(*plan_.time_limit);
    } else if (worker.stopped_by) {
      kind = FailureKind::Signal;
      message = stopped_process_message(*worker.stopped_by);
    }
    Failed failed = failure_at_check(*plan_.checks[check], kind, std::move(message),
                                     board_.current_case(check));
    CheckRecord record{.check = check,
                       .outcome = std::move(failed),
                       .captured_output = worker.files.output_text(),
                       .captured_error = worker.files.error_text(),
                       .duration = board_.returned(check).value_or(Clock::now()) - started(check),
                       .cases = std::nullopt};
    // What the check left running was handed to the harness when its worker
    // died. In a group the harness ended, the rest is dying, not left running.
    if (worker.group_killed) reap_killed_group(worker.pid);
    for (const std::string& note : end_leftover_processes(worker_pids())) {
      record.captured_error += note + '\n';
    }
    file(std::move(record));
  }
  const bool ended_cleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  idle_deaths_ = ran_any || ended_cleanly ? 0 : idle_deaths_ + 1;
  if (idle_deaths_ >= 3) {
    return std::unexpected(fmt::format("a worker process ended before it ran a check: {}",
                                       worker_end_message(status)));
  }
  return {};
}

std::vector<pid_t> Supervisor::worker_pids() const {
  std::vector<pid_t> pids;
  pids.reserve(workers_.size());
  for (const Worker& worker : workers_) pids.push_back(worker.pid);
  return pids;
}

bool Supervisor::any_unclaimed() const {
  for (std::uint32_t check = 0; check < records_.size(); ++check) {
    if (board_.owner(check) == 0) return true;
  }
  return false;
}

void Supervisor::enforce_time_limits(Clock::time_point now) {
  if (!plan_.time_limit) return;
  for (Worker& worker : workers_) {
    if (worker.timed_out) continue;
    for (std::uint32_t check = 0; check < records_.size(); ++check) {
      if (board_.owner(check) != worker.id || records_[check] || board_.returned(check)) continue;
      const std::optional<Clock::time_point> start = board_.started(check);
      if (start && now - *start >= *plan_.time_limit) {
        worker.timed_out = check;
        kill_group(worker);
      }
    }
  }
}

int Supervisor::poll_timeout(Clock::time_point now) const {
  if (!plan_.time_limit) {
    return progress_ != nullptr ? static_cast<int>(progress_period.count()) : -1;
  }
  // A worker between two checks claims its next one any moment now; nothing
  // wakes the harness when it does, so look again soon.
  constexpr Clock::duration soon = std::chrono::milliseconds(10);
  const bool claims_pending = !board_.stopped() && any_unclaimed();
  std::optional<Clock::duration> nearest;
  for (const Worker& worker : workers_) {
    bool running = false;
    for (std::uint32_t check = 0; check < records_.size(); ++check) {
      if (board_.owner(check) != worker.id || records_[check] || board_.returned(check)) continue;
      running = true;
      const std::optional<Clock::time_point> start = board_.started(check);
      // Claimed a moment ago and not yet marked started: look again soon.
      const Clock::duration left = start ? *start + *plan_.time_limit - now : soon;
      nearest = std::min(nearest.value_or(left), left);
    }
    if (!running && claims_pending) nearest = std::min(nearest.value_or(soon), soon);
  }
  if (progress_ != nullptr) {
    nearest = std::min<Clock::duration>(nearest.value_or(progress_period), progress_period);
  }
  if (!nearest) return -1;
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(*nearest).count();
  return static_cast<int>(std::clamp<std::int64_t>(milliseconds, 0, 60'000));
}

ProgressSnapshot Supervisor::progress_snapshot(Clock::time_point now) const {
  const vexa_testkit::CaseSettings& settings = plan_.settings;
  ProgressSnapshot snapshot{.elapsed = now - start_,
                            .finished = 0,
                            .checks = static_cast<std::uint32_t>(records_.size()),
                            .running = {}};
  for (std::uint32_t check = 0; check < records_.size(); ++check) {
    if (records_[check]) {
      ++snapshot.finished;
      continue;
    }
    const std::optional<Clock::time_point> start = board_.started(check);
    if (board_.owner(check) == 0 || !start) continue;
    const vexa_testkit::Registration& registration = *plan_.checks[check];
    CheckProgress progress{.name = registration.name,
                           .numbered = registration.case_count != 0,
                           .examined = 0,
                           .total = std::nullopt,
                           .running_for = now - *start,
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
    snapshot.running.push_back(progress);
  }
  return snapshot;
}

void Supervisor::interrupt() {
  for (const Worker& worker : workers_) ::kill(-worker.pid, SIGKILL);
  for (Worker& worker : workers_) {
    int status = 0;
    while (::waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Records written before the signal still count; a garbled tail does not.
    static_cast<void>(read_records(worker));
    for (std::uint32_t check = 0; check < records_.size(); ++check) {
      if (board_.owner(check) != worker.id || records_[check]) continue;
      records_[check] = CheckRecord{.check = check,
                                    .outcome = Stopped{},
                                    .captured_output = worker.files.output_text(),
                                    .captured_error = worker.files.error_text(),
                                    .duration = Clock::now() - started(check),
                                    .cases = std::nullopt};
    }
  }
  workers_.clear();
  // Whatever the checks left running was adopted by the harness as their workers died.
  static_cast<void>(end_leftover_processes());
  for (std::uint32_t check = 0; check < records_.size(); ++check) {
    if (!records_[check]) records_[check] = bare_record(check, Stopped{});
  }
}

std::expected<SupervisedRun, std::string> Supervisor::run() {
  SupervisedRun run;
  const std::size_t wanted = std::min<std::size_t>(plan_.workers, records_.size());
  for (std::size_t started_workers = 0; started_workers < wanted; ++started_workers) {
    if (auto started_one = start_worker(); !started_one) {
      if (workers_.empty()) return std::unexpected(started_one.error());
      break;  // fewer workers, but the run goes on
    }
  }
  while (!workers_.empty()) {
    std::vector<pollfd> watched;
    watched.push_back({.fd = signals_.fd(), .events = POLLIN, .revents = 0});
    // A closed pipe would wake the loop at once, again and again, from the
    // moment the worker closes its end until it has ended: the end comes
    // through the signalfd, and poll passes over a negative descriptor.
    for (const Worker& worker : workers_) {
      watched.push_back(
          {.fd = worker.records_open ? worker.records.get() : -1, .events = POLLIN, .revents = 0});
    }
    const int ready = ::poll(watched.data(), watched.size(), poll_timeout(Clock::now()));
    if (ready < 0 && errno != EINTR) {
      return std::unexpected(fmt::format("cannot watch the workers: {}", std::strerror(errno)));
    }
    for (std::size_t at = 0; at < workers_.size(); ++at) {
      if (watched[1 + at].revents == 0) continue;
      if (auto read = read_records(workers_[at]); !read) return std::unexpected(read.error());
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
    // SIGCHLD says that some child ended or stopped, not which, and several may have.
    bool any_ended = false;
    for (;;) {
      int status = 0;
      const pid_t pid = ::waitpid(-1, &status, WNOHANG | WUNTRACED);
      if (pid <= 0) break;
      const auto at = std::ranges::find(workers_, pid, &Worker::pid);
      // A process a check left behind, adopted and ended on its own: reaped, nothing more.
      if (at == workers_.end()) continue;
      if (WIFSTOPPED(status)) {
        // A stopped worker would hold its check for ever, or until its time limit.
        at->stopped_by = WSTOPSIG(status);
        kill_group(*at);
        continue;
      }
      any_ended = true;
      if (auto handled = worker_ended(*at, status); !handled)
        return std::unexpected(handled.error());
      workers_.erase(at);
    }
    // A worker that ended hands its unstarted checks to a new one.
    while (any_ended && workers_.size() < wanted && !board_.stopped() && any_unclaimed()) {
      if (auto started_one = start_worker(); !started_one) {
        if (workers_.empty()) return std::unexpected(started_one.error());
        break;
      }
    }
    enforce_time_limits(Clock::now());
    if (progress_ != nullptr) progress_->show(progress_snapshot(Clock::now()));
  }
  // Whatever is still left, whoever started it: the run never leaves a process behind.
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

}  // namespace

std::expected<SupervisedRun, std::string> run_supervised(const SupervisorPlan& plan,
                                                         ProgressLine* progress) {
  adopt_orphans();
  // A seat for each worker that runs at once: never more than there are checks.
  const std::size_t seats = std::min<std::size_t>(plan.workers, plan.checks.size());
  std::expected<CheckBoard, std::string> board = CheckBoard::create(plan.checks.size(), seats);
  if (!board) return std::unexpected(board.error());
  Supervisor supervisor(plan, *std::move(board), progress);
  return supervisor.run();
}

}  // namespace vexa_harness
