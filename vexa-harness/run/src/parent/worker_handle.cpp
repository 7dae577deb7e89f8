#include "parent/worker_handle.hpp"

#include <fcntl.h>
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

#include "channel/record_codec.hpp"
#include "check/failure_words.hpp"
#include "worker/worker_main.hpp"

namespace vexa_harness {
namespace {

RunError cannot_start() {
  return system_error(RunErrorKind::Workers, "cannot start a worker process");
}

}  // namespace

std::expected<WorkerHandle, RunError> WorkerHandle::start(const RunLedger& ledger,
                                                          CheckBoard& board, std::uint32_t id,
                                                          std::uint32_t seat) {
  std::expected<OutputFiles, RunError> files = OutputFiles::create();
  if (!files) return std::unexpected(files.error());
  std::array<int, 2> pipe_ends{};
  if (::pipe2(pipe_ends.data(), O_CLOEXEC) != 0) return std::unexpected(cannot_start());
  UniqueFd read_end(pipe_ends[0]);
  UniqueFd write_end(pipe_ends[1]);
  // The harness's end only: it takes what has arrived and never waits on one
  // worker, while the worker's writes wait for room.
  if (::fcntl(read_end.get(), F_SETFL, O_NONBLOCK) != 0) {
    return std::unexpected(cannot_start());
  }
  // Nothing buffered may be written twice, once by each process. A stream
  // that cannot be flushed keeps its error for the harness's next write to it.
  static_cast<void>(std::fflush(nullptr));
  const pid_t pid = ::fork();
  if (pid < 0) return std::unexpected(cannot_start());
  if (pid == 0) {
    read_end.reset();
    const WorkerPlan worker{.ledger = &ledger, .id = id, .seat = seat, .records = write_end.get()};
    run_worker(worker, board, *files);
  }
  write_end.reset();
  // Set on both sides of the fork, so a signal to the group never misses it.
  // The worker makes the same call before its first claim, so this one can
  // fail only for a worker that has already ended.
  static_cast<void>(::setpgid(pid, pid));
  return WorkerHandle(ledger, board, id, seat, pid, std::move(read_end), *std::move(files));
}

int WorkerHandle::watched_fd() const {
  // A closed pipe would wake the loop at once, again and again, from the
  // moment the worker closes its end until it has ended, and so would a
  // garbled one that is no longer read: the end comes through the signalfd.
  return records_open_ && !garbled_ ? records_.get() : -1;
}

void WorkerHandle::read_pipe() {
  // Not zeroed: read fills what it returns, and zeroing would touch all
  // sixteen pages of the buffer when a record takes a few hundred bytes.
  std::array<char, 65536> chunk;  // NOLINT(cppcoreguidelines-pro-type-member-init)
  while (records_open_ && !garbled_) {
    const ssize_t got = ::read(records_.get(), chunk.data(), chunk.size());
    if (got > 0) {
      pending_.append(chunk.data(), static_cast<std::size_t>(got));
    } else if (got == 0) {
      records_open_ = false;  // the worker's end is closed
    } else if (errno == EAGAIN) {
      return;  // drained for now
    } else if (errno != EINTR) {
      // A pipe that cannot be read hides the worker's records as garbage does.
      mark_garbled();
    }
  }
}

std::optional<CheckRecord> WorkerHandle::take_record() {
  if (garbled_) return std::nullopt;
  const std::optional<std::size_t> size = complete_frame(pending_);
  if (!size) {
    if (impossible_frame(pending_)) mark_garbled();
    return std::nullopt;
  }
  std::expected<CheckRecord, std::string> record =
      decode_record(std::span<const char>(pending_).first(*size));
  pending_.erase(0, *size);
  if (!record || record->check >= ledger_->checks() || board_->owner(record->check) != id_ ||
      ledger_->filed(record->check)) {
    mark_garbled();
    return std::nullopt;
  }
  reported_any_ = true;
  return *std::move(record);
}

void WorkerHandle::mark_garbled() {
  // Only a check can have written into the pipe; which one is settled when the
  // worker, ended here, is seen to end.
  garbled_ = true;
  pending_.clear();
  kill_group();
}

void WorkerHandle::finish_reading() {
  read_pipe();
  if (!pending_.empty()) garbled_ = true;
}

std::optional<std::uint32_t> WorkerHandle::held_check() const {
  const std::optional<std::uint32_t> check = board_->held(seat_, id_);
  if (!check || ledger_->filed(*check)) return std::nullopt;
  return check;
}

std::optional<std::uint32_t> WorkerHandle::running_check() const {
  const std::optional<std::uint32_t> check = held_check();
  if (!check || board_->returned(*check)) return std::nullopt;
  return check;
}

void WorkerHandle::kill_group() {
  group_killed_ = true;
  // The group is the worker and whatever its check started and left in it.
  // The kill fails only when none of them is left to end.
  static_cast<void>(::kill(-pid_, SIGKILL));
  // A check may have moved the worker into another group: the worker is ended
  // wherever it went, and what it started and left is the harness's to end
  // once the worker's death hands it over.
  static_cast<void>(::kill(pid_, SIGKILL));
}

void WorkerHandle::stop() {
  if (reaped_) return;
  // Its group, and the worker itself wherever a check moved it; the calls
  // fail only where nothing is left to stop.
  static_cast<void>(::kill(-pid_, SIGSTOP));
  static_cast<void>(::kill(pid_, SIGSTOP));
}

void WorkerHandle::resume() {
  if (reaped_) return;
  static_cast<void>(::kill(-pid_, SIGCONT));
  static_cast<void>(::kill(pid_, SIGCONT));
  siginfo_t stop_report{};
  // Once: a worker reports a stop until it is waited for, and has but one.
  static_cast<void>(::waitid(P_PID, static_cast<id_t>(pid_), &stop_report, WSTOPPED | WNOHANG));
}

void WorkerHandle::kill_past_time_limit(std::uint32_t check) {
  if (timed_out_) return;
  timed_out_ = check;
  kill_group();
}

void WorkerHandle::kill_stopped(int signal) {
  stopped_by_ = signal;
  kill_group();
}

void WorkerHandle::wait() {
  if (reaped_) return;
  // It fails otherwise only for a process that is not this one's child, and
  // the worker is until it is reaped here.
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
}

std::vector<std::uint32_t> WorkerHandle::unreported_claims() const {
  if (!garbled_) {
    // Its records come whole and in order, each written before its next
    // claim: every check it held before the one it holds was reported.
    if (const std::optional<std::uint32_t> check = held_check()) return {*check};
    return {};
  }
  // A garbled pipe hides how far the worker got: every check it claimed and
  // did not report, in the order it claimed them.
  std::vector<std::uint32_t> claims;
  for (std::uint32_t check = 0; check < ledger_->checks(); ++check) {
    if (board_->owner(check) == id_ && !ledger_->filed(check)) claims.push_back(check);
  }
  // A claim not yet marked started is the last one.
  std::ranges::sort(claims, {}, [&](std::uint32_t check) {
    return std::pair(board_->started(check).value_or(Clock::time_point::max()), check);
  });
  return claims;
}

Failed WorkerHandle::failure_at_end(std::uint32_t check, int wait_status) const {
  FailureKind kind = WIFEXITED(wait_status) ? FailureKind::Exit : FailureKind::Signal;
  std::string message = worker_end_message(wait_status);
  if (const std::optional<int> fd = board_->broken_channel(check)) {
    kind = FailureKind::Channel;
    message = broken_channel_message(*fd);
  } else if (garbled_) {
    kind = FailureKind::Channel;
    message = garbled_channel_message();
  } else if (const RunPlan& plan = ledger_->plan(); timed_out_ == check && plan.time_limit) {
    kind = FailureKind::Timeout;
    message = time_limit_message(*plan.time_limit);
  } else if (stopped_by_) {
    kind = FailureKind::Signal;
    message = stopped_process_message(*stopped_by_);
  }
  return failure_at_check(*ledger_->plan().checks[check], kind, std::move(message),
                          board_->current_case(check));
}

CheckRecord WorkerHandle::unreported_record(std::uint32_t check, CheckOutcome outcome) const {
  // Its time runs to its return, or to now when it never returned.
  const Clock::time_point now = Clock::now();
  return CheckRecord{
      .check = check,
      .outcome = std::move(outcome),
      .captured_output = files_.output_text(),
      .captured_error = files_.error_text(),
      .duration = board_->returned(check).value_or(now) - board_->started(check).value_or(now),
      .cases = std::nullopt};
}

CheckRecord WorkerHandle::end_record(std::uint32_t check, int wait_status) const {
  return unreported_record(check, failure_at_end(check, wait_status));
}

CheckRecord WorkerHandle::stopped_record(std::uint32_t check) const {
  return unreported_record(check, Stopped{});
}

}  // namespace vexa_harness
