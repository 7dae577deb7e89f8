// The signals a run takes as events rather than as actions on the process.
#pragma once

#include <signal.h>

#include <array>

namespace vexa_harness {

/// The signals that interrupt a run: each stops the workers and ends the run
/// with its report and 128 plus the signal's number.
inline constexpr std::array interrupting_signals{SIGINT, SIGTERM, SIGHUP};

/// The signals of job control (Ctrl-Z, a background run that reads or writes
/// the terminal): each stops the workers, then the run; SIGCONT goes on with
/// both. The workers sit in process groups of their own, which the terminal
/// never signals.
inline constexpr std::array job_control_signals{SIGTSTP, SIGTTIN, SIGTTOU};

/// True for one of `job_control_signals`.
[[nodiscard]] bool is_job_control(int signal);

/// Stops this process as a job-control signal would, once the run has done
/// what it must first; it goes on when continued.
void stop_this_process();

/// `interrupting_signals` and `job_control_signals`, and SIGCHLD with
/// `with_child`.
[[nodiscard]] sigset_t run_signal_set(bool with_child);

/// The first thing a run makes, before it reads its command line or opens a
/// file. While it lives the interrupting signals and SIGCHLD are blocked, so a
/// signal that comes early waits for the supervisor's loop instead of ending
/// the process half-way through; SIGCHLD is back at its default, since a run
/// started with it ignored would have its workers reaped by the kernel and
/// never see them end; SIGPIPE is ignored, so a reader that went away is a
/// write error to report; SIGXFSZ is ignored, so the caller's file-size limit
/// (`ulimit -f`) makes a write to the run's own in-memory captures or report
/// file fail (EFBIG) rather than end the run or a check's process, as a plain
/// program writing to a pipe is never ended by it. When it goes, the signals are unblocked, and one
/// that is still pending acts as it would have.
class BlockedRunSignals {
 public:
  BlockedRunSignals();
  ~BlockedRunSignals();
  BlockedRunSignals(const BlockedRunSignals&) = delete;
  BlockedRunSignals& operator=(const BlockedRunSignals&) = delete;

  /// Hands the interrupting and job-control signals back to their action now:
  /// a run in this process can be interrupted or stopped like any program, and
  /// a second signal after the first ends the process at once.
  static void release_interrupts();
};

}  // namespace vexa_harness
