// One worker process as the harness sees it: forked into a process group of
// its own with its pipe and its captures, the records it sends, the check it
// holds, and the record of that check when the worker ends in it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "channel/check_board.hpp"
#include "check/output_files.hpp"
#include "ledger/run_error.hpp"
#include "ledger/run_ledger.hpp"
#include "platform/unique_fd.hpp"
#include "reports/check_record.hpp"

namespace vexa_harness {

class WorkerHandle {
 public:
  /// Forks worker `id` (ids count from 1) of `ledger`'s run into `seat` of
  /// `board`, or says why it could not: no captures, no pipe, no fork.
  /// `ledger` and `board` outlive it.
  [[nodiscard]] static std::expected<WorkerHandle, RunError> start(const RunLedger& ledger,
                                                                   CheckBoard& board,
                                                                   std::uint32_t id,
                                                                   std::uint32_t seat);

  [[nodiscard]] pid_t pid() const { return pid_; }
  [[nodiscard]] std::uint32_t seat() const { return seat_; }
  /// True once waitpid has seen it end: it is never killed or waited for again.
  [[nodiscard]] bool reaped() const { return reaped_; }
  /// True once the harness took a record from it.
  [[nodiscard]] bool reported_any() const { return reported_any_; }
  /// True once the harness ended its whole group.
  [[nodiscard]] bool group_killed() const { return group_killed_; }

  /// Its pipe, for poll; -1 once nothing more is taken from it: the worker
  /// closed its end, or something other than a record came through.
  [[nodiscard]] int watched_fd() const;

  /// Reads whatever its pipe holds now, without waiting.
  void read_pipe();
  /// The next whole record read from its pipe, if it is one the worker may
  /// send: for a check it claimed that has no record in the ledger yet.
  /// Anything else came from a check that wrote into the pipe: its group is
  /// ended, and nothing more is taken from it.
  [[nodiscard]] std::optional<CheckRecord> take_record();
  /// After it ended and its pipe was read to the end: bytes that never made a
  /// whole record were not the worker's, and garble its pipe.
  void finish_reading();

  /// The check it holds and has not reported: running, or returned with its
  /// record on the way.
  [[nodiscard]] std::optional<std::uint32_t> held_check() const;
  /// The check it runs: held, unreported and not yet returned.
  [[nodiscard]] std::optional<std::uint32_t> running_check() const;
  /// Every check it claimed and did not report, in the order it claimed them:
  /// the one it holds, or after a garbled pipe, which hides how far it got,
  /// all of them. The first is the one it ended in.
  [[nodiscard]] std::vector<std::uint32_t> unreported_claims() const;

  /// Ends it and whatever its checks started in its group.
  void kill_group();
  /// Ends it for running `check` past the plan's time limit, once.
  void kill_past_time_limit(std::uint32_t check);
  /// Ends it after it was stopped by `signal`: stopped, it would hold its
  /// check for ever.
  void kill_stopped(int signal);

  /// Stops it, and whatever its checks started in its group, for job control.
  void stop();
  /// Continues what `stop` stopped, and takes back the stop's own report, so
  /// the loop never reads it as a stop of the check's own.
  void resume();

  /// Says that waitpid saw it end.
  void mark_reaped() { reaped_ = true; }
  /// Waits for it to end, once it was killed.
  void wait();

  /// The record of `check`, the one it ended in with `wait_status`: the
  /// failure that the way it ended says (its signal, exit, stop, time limit or
  /// broken channel), at the case its beacon names, with its captures and its
  /// time up to its return or now.
  [[nodiscard]] CheckRecord end_record(std::uint32_t check, int wait_status) const;
  /// A record of `check`, which it held when the run was interrupted: stopped.
  [[nodiscard]] CheckRecord stopped_record(std::uint32_t check) const;

 private:
  WorkerHandle(const RunLedger& ledger, CheckBoard& board, std::uint32_t id, std::uint32_t seat,
               pid_t pid, UniqueFd records, OutputFiles files)
      : ledger_(&ledger),
        board_(&board),
        id_(id),
        seat_(seat),
        pid_(pid),
        records_(std::move(records)),
        files_(std::move(files)) {}

  void mark_garbled();
  [[nodiscard]] Failed failure_at_end(std::uint32_t check, int wait_status) const;
  [[nodiscard]] CheckRecord unreported_record(std::uint32_t check, CheckOutcome outcome) const;

  const RunLedger* ledger_;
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
