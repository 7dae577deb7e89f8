#include "platform/run_signals.hpp"

#include <algorithm>
#include <csignal>

#include "vexa_harness/harness.hpp"

namespace vexa_harness {

bool is_job_control(int signal) {
  return std::ranges::find(job_control_signals, signal) != job_control_signals.end();
}

void stop_this_process() {
  // SIGSTOP, which nothing blocks: the shell sees the job stopped as after
  // Ctrl-Z, and SIGCONT goes on from here.
  static_cast<void>(::raise(SIGSTOP));
}

sigset_t run_signal_set(bool with_child) {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : interrupting_signals) sigaddset(&set, signal);
  for (const int signal : job_control_signals) sigaddset(&set, signal);
  if (with_child) sigaddset(&set, SIGCHLD);
  return set;
}

void block_run_signals_early(int /*argc*/, char** /*argv*/, char** /*environment*/) {
  const sigset_t set = run_signal_set(true);
  // A valid set cannot be refused.
  static_cast<void>(::sigprocmask(SIG_BLOCK, &set, nullptr));
}

BlockedRunSignals::BlockedRunSignals() {
  const sigset_t set = run_signal_set(true);
  // Neither call can fail with a valid set and signal numbers.
  static_cast<void>(::sigprocmask(SIG_BLOCK, &set, nullptr));
  static_cast<void>(std::signal(SIGCHLD, SIG_DFL));
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
  static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
}

BlockedRunSignals::~BlockedRunSignals() {
  const sigset_t set = run_signal_set(true);
  // As in the constructor: a valid set cannot be refused.
  static_cast<void>(::sigprocmask(SIG_UNBLOCK, &set, nullptr));
}

void BlockedRunSignals::release_interrupts() {
  const sigset_t set = run_signal_set(false);
  // As in the constructor: a valid set cannot be refused.
  static_cast<void>(::sigprocmask(SIG_UNBLOCK, &set, nullptr));
}

}  // namespace vexa_harness
