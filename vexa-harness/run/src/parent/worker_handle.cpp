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

#include "platform/leftover_processes.hpp"
#include "channel/record_codec.hpp"
#include "worker/worker_main.hpp"
#include "check/failure_words.hpp"
#include "worker/process_state.hpp"

namespace vexa_harness {
namespace {

std::string cannot_start_message() {
  return fmt::format("cannot start a worker process: {}", std::strerror(errno));
}

}  // namespace

std::expected<WorkerProcess, std::string> WorkerProcess::start(
    const SupervisorPlan& plan, CheckBoard& board, std::uint32_t id, std::uint32_t seat,
    std::optional<Clock::time_point> soak_until) {
  std::expected<OutputFiles, std::string> files = OutputFiles::create();
  if (!files) return std::unexpected(files.error());
  std::array<int, 2> pipe_ends{};
  if (::pipe2(pipe_ends.data(), O_CLOEXEC) != 0) return std::unexpected(cannot_start_message());
  UniqueFd read_end(pipe_ends[0]);
  UniqueFd write_end(pipe_ends[1]);
  // The harness's end only: it takes what has arrived and never waits on one
  // worker, while the worker's writes wait for room.
  if (::fcntl(read_end.get(), F_SETFL, O_NONBLOCK) != 0) {
    return std::unexpected(cannot_start_message());
  }
  // Nothing buffered may be written twice, once by each process. A stream
  // that cannot be flushed keeps its error for the harness's next write to it.
  static_cast<void>(std::fflush(nullptr));
  const pid_t pid = ::fork();
  if (pid < 0) return std::unexpected(cannot_start_message());
  if (pid == 0) {
    read_end.reset();
    const WorkerPlan worker{.checks = plan.checks,
                            .settings = plan.settings,
                            .soak_until = soak_until,
                            .workers = plan.workers,
                            .id = id,
                            .seat = seat,
                            .records = write_end.get()};
    run_worker(worker, board, *files);
  }
  write_end.reset();
  // Set on both sides of the fork, so a signal to the group never misses it.
  // The worker makes the same call before its first claim, so this one can
  // fail only for a worker that has already ended.
  static_cast<void>(::setpgid(pid, pid));
  return WorkerProcess(plan, board, id, seat, pid, std::move(read_end), *std::move(files));
}

int WorkerProcess::watched_fd() const {
  // A closed pipe would wake the loop at once, again and again, from the
  // moment the worker closes its end until it has ended, and so would a
  // garbled one that is no longer read: the end comes through the signalfd.
  return records_open_ && !garbled_ ? records_.get() : -1;
}

void WorkerProcess::read_pipe() {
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

std::optional<CheckRecord> WorkerProcess::take_record(Filed filed) {
  if (garbled_) return std::nullopt;
  const std::optional<std::size_t> size = complete_frame(pending_);
  if (!size) {
    if (impossible_frame(pending_)) mark_garbled();
    return std::nullopt;
  }
  std::expected<CheckRecord, std::string> record =
      decode_record(std::span<const char>(pending_).first(*size));
  pending_.erase(0, *size);
  if (!record || record->check >= filed.size() || board_->owner(record->check) != id_ ||
      filed[record->check]) {
    mark_garbled();
    return std::nullopt;
  }
  reported_any_ = true;
  return *std::move(record);
}

void WorkerProcess::mark_garbled() {
  // Only a check can have written into the pipe; which one is settled when the
  // worker, ended here, is seen to end.
  garbled_ = true;
  pending_.clear();
  kill_group();
}

std::optional<std::uint32_t> WorkerProcess::unreported_check(Filed filed) const {
  const std::optional<std::uint32_t> check = board_->held(seat_, id_);
  if (!check || filed[*check]) return std::nullopt;
  return check;
}

std::optional<std::uint32_t> WorkerProcess::running_check(Filed filed) const {
  const std::optional<std::uint32_t> check = unreported_check(filed);
  if (!check || board_->returned(*check)) return std::nullopt;
  return check;
}

void WorkerProcess::kill_group() {
  group_killed_ = true;
  // The group is the worker and whatever its check started and left in it.
  // The kill fails only when none of them is left to end.
  static_cast<void>(::kill(-pid_, SIGKILL));
}

void WorkerProcess::kill_past_time_limit(std::uint32_t check) {
  if (timed_out_) return;
  timed_out_ = check;
  kill_group();
}

void WorkerProcess::kill_stopped(int signal) {
  stopped_by_ = signal;
  kill_group();
}

void WorkerProcess::wait() {
  if (reaped_) return;
  // It fails otherwise only for a process that is not this one's child, and
  // the worker is until it is reaped here.
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
}

std::vector<std::uint32_t> WorkerProcess::unreported_claims(Filed filed) const {
  if (!garbled_) {
    // Its records come whole and in order, each written before its next
    // claim: every check it held before the one it holds was reported.
    if (const std::optional<std::uint32_t> check = unreported_check(filed)) return {*check};
    return {};
  }
  // A garbled pipe hides how far the worker got: every check it claimed and
  // did not report, in the order it claimed them.
  std::vector<std::uint32_t> claims;
  for (std::uint32_t check = 0; check < filed.size(); ++check) {
    if (board_->owner(check) == id_ && !filed[check]) claims.push_back(check);
  }
  // A claim not yet marked started is the last one.
  std::ranges::sort(claims, {}, [&](std::uint32_t check) {
    return std::pair(board_->started(check).value_or(Clock::time_point::max()), check);
  });
  return claims;
}

Failed WorkerProcess::failure_at_end(std::uint32_t check, int wait_status) const {
  FailureKind kind = WIFEXITED(wait_status) ? FailureKind::Exit : FailureKind::Signal;
  std::string message = worker_end_message(wait_status);
  if (const std::optional<int> fd = board_->broken_channel(check)) {
    kind = FailureKind::Channel;
    message = broken_channel_message(*fd);
  } else if (garbled_) {
    kind = FailureKind::Channel;
    message = garbled_channel_message();
  } else if (timed_out_ == check && plan_->time_limit) {
    kind = FailureKind::Timeout;
    message = time_limit_message(*plan_->time_limit);
  } else if (stopped_by_) {
    kind = FailureKind::Signal;
    message = stopped_process_message(*stopped_by_);
  }
  return failure_at_check(*plan_->checks[check], kind, std::move(message),
                          board_->current_case(check));
}

CheckRecord WorkerProcess::unreported_record(std::uint32_t check, CheckOutcome outcome) const {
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

std::optional<CheckRecord> WorkerProcess::record_of_end(int wait_status, Filed filed,
                                                        std::span<const pid_t> workers) {
  // Bytes that never made a whole record were not the worker's.
  if (!pending_.empty()) garbled_ = true;
  const std::vector<std::uint32_t> unreported = unreported_claims(filed);
  if (unreported.empty()) return std::nullopt;
  // After a garbled pipe the first one wrote the garbage, and the ones after
  // it run again elsewhere.
  const std::uint32_t check = unreported.front();
  for (const std::uint32_t later : std::span(unreported).subspan(1)) board_->release(later);
  CheckRecord record = unreported_record(check, failure_at_end(check, wait_status));
  // What the check left running was handed to the harness when its worker
  // died. In a group the harness ended, the rest is dying, not left running.
  if (group_killed_) reap_killed_group(pid_);
  for (const std::string& note : end_leftover_processes(workers)) {
    record.captured_error += note + '\n';
  }
  return record;
}

std::vector<CheckRecord> WorkerProcess::stopped_records(Filed filed) const {
  std::vector<CheckRecord> records;
  for (const std::uint32_t check : unreported_claims(filed)) {
    records.push_back(unreported_record(check, Stopped{}));
  }
  return records;
}

}  // namespace vexa_harness
