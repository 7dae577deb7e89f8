// One worker process as the harness sees it: forked into a process group of
// its own with its pipe and its captures, the records it sends, the check it
// holds, and the record of that check when the worker ends in it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "channel/check_board.hpp"
#include "check/output_files.hpp"
#include "reports/check_record.hpp"
#include "ledger/run_plan.hpp"
#include "platform/unique_fd.hpp"

namespace vexa_harness {

class WorkerProcess {
 public:
  using Clock = std::chrono::steady_clock;
  /// Per check of the run, its record once the harness filed one.
  using Filed = std::span<const std::optional<CheckRecord>>;

  /// Forks worker `id` (ids count from 1) of `plan` into `seat` of `board`;
  /// under a soak budget, `soak_until` is when the run's budget ends. Or why
  /// it could not: no captures, no pipe, no fork. `plan` and `board` outlive
  /// it.
  [[nodiscard]] static std::expected<WorkerProcess, std::string> start(
      const SupervisorPlan& plan, CheckBoard& board, std::uint32_t id, std::uint32_t seat,
      std::optional<Clock::time_point> soak_until);

  [[nodiscard]] pid_t pid() const { return pid_; }
  [[nodiscard]] std::uint32_t seat() const { return seat_; }
  /// True once waitpid has seen it end: it is never killed or waited for again.
  [[nodiscard]] bool reaped() const { return reaped_; }
  /// True once the harness took a record from it.
  [[nodiscard]] bool reported_any() const { return reported_any_; }

  /// Its pipe, for poll; -1 once nothing more is taken from it: the worker
  /// closed its end, or something other than a record came through.
  [[nodiscard]] int watched_fd() const;

  /// Reads whatever its pipe holds now, without waiting.
  void read_pipe();
  /// The next whole record read from its pipe, if it is one the worker may
  /// send: for a check it claimed that has no record in `filed` yet. Anything
  /// else came from a check that wrote into the pipe: its group is ended, and
  /// nothing more is taken from it.
  [[nodiscard]] std::optional<CheckRecord> take_record(Filed filed);

  /// The check it holds and has not reported: running, or returned with its
  /// record on the way.
  [[nodiscard]] std::optional<std::uint32_t> unreported_check(Filed filed) const;
  /// The check it runs: held, unreported and not yet returned.
  [[nodiscard]] std::optional<std::uint32_t> running_check(Filed filed) const;

  /// Ends it and whatever its checks started in its group.
  void kill_group();
  /// Ends it for running `check` past the plan's time limit, once.
  void kill_past_time_limit(std::uint32_t check);
  /// Ends it after it was stopped by `signal`: stopped, it would hold its
  /// check for ever.
  void kill_stopped(int signal);

  /// Says that waitpid saw it end.
  void mark_reaped() { reaped_ = true; }
  /// Waits for it to end, once it was killed.
  void wait();

  /// After it ended with `wait_status` and its pipe was read to the end: the
  /// failure of the check it ended in, the first it claimed and never
  /// reported, with its captures, its case and what it left running (ended
  /// here, except `workers`); nothing when it ended between checks. The checks
  /// it claimed after that one are released to run elsewhere.
  [[nodiscard]] std::optional<CheckRecord> record_of_end(int wait_status, Filed filed,
                                                         std::span<const pid_t> workers);
  /// After the run was interrupted and it was waited for: a stopped record for
  /// each check it claimed and never reported.
  [[nodiscard]] std::vector<CheckRecord> stopped_records(Filed filed) const;

 private:
  WorkerProcess(const SupervisorPlan& plan, CheckBoard& board, std::uint32_t id, std::uint32_t seat,
                pid_t pid, UniqueFd records, OutputFiles files)
      : plan_(&plan),
        board_(&board),
        id_(id),
        seat_(seat),
        pid_(pid),
        records_(std::move(records)),
        files_(std::move(files)) {}

  void mark_garbled();
  [[nodiscard]] std::vector<std::uint32_t> unreported_claims(Filed filed) const;
  [[nodiscard]] Failed failure_at_end(std::uint32_t check, int wait_status) const;
  [[nodiscard]] CheckRecord unreported_record(std::uint32_t check, CheckOutcome outcome) const;

  const SupervisorPlan* plan_;
  CheckBoard* board_;
  std::uint32_t id_;
  std::uint32_t seat_;
  pid_t pid_;
  UniqueFd records_;  // the read end of its pipe
  OutputFiles files_;
  std::string pending_;        // bytes of a record not yet whole
  bool records_open_ = true;   // false once the worker's end is closed
  bool garbled_ = false;       // what came through its pipe was no record
  bool group_killed_ = false;  // the harness ended it and all its group
  bool reaped_ = false;
  bool reported_any_ = false;
  std::optional<std::uint32_t> timed_out_;  // the check it was killed for
  std::optional<int> stopped_by_;           // the signal that stopped it, before it was killed
};

}  // namespace vexa_harness
