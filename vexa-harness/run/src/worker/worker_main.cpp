#include "worker/worker_main.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <limits>
#include <string>
#include <variant>

#include "channel/record_codec.hpp"
#include "check/check_execution.hpp"
#include "check/failure_words.hpp"
#include "platform/leftover_processes.hpp"
#include "platform/write_all.hpp"
#include "worker/lingering.hpp"
#include "worker/process_state.hpp"

namespace vexa_harness {
namespace {

// A process that cannot be made the worker a check expects runs no check: it
// ends before its first claim, and the harness counts it among the workers
// that ended idle.
[[noreturn]] void cannot_become_worker() { ::_exit(1); }

// Puts `from` at `to`, closed on exec like every descriptor of the harness.
void move_fd(int from, int to) {
  if (from == to) return;
  if (::dup3(from, to, O_CLOEXEC) < 0) cannot_become_worker();
}

void close_range_or_each(int first, int last) {
  if (first > last) return;
  if (::close_range(static_cast<unsigned>(first), static_cast<unsigned>(last), 0) != 0) {
    // A kernel before 5.9: one by one, up to the usual limit. Most of them are
    // not open, and close says so; that is all it can say here.
    for (int fd = first; fd <= std::min(last, 65535); ++fd) static_cast<void>(::close(fd));
  }
}

void close_all_but_standard_and(int kept) {
  close_range_or_each(STDERR_FILENO + 1, kept - 1);
  close_range_or_each(kept + 1, std::numeric_limits<int>::max());
}

// The worker starts as the harness left it at the fork; a check must find the
// process as a plain program would, with no descriptor of the harness's.
void become_worker(const WorkerPlan& plan, const OutputFiles& files, int record_fd) {
  // A group of its own: a terminal's Ctrl-C reaches the harness alone, and the
  // harness can end the worker together with anything the check started.
  if (::setpgid(0, 0) != 0) cannot_become_worker();
  const pid_t harness = ::getppid();
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) cannot_become_worker();
  if (::getppid() != harness) ::_exit(1);  // the harness died before the line above
  adopt_orphans();

  // Neither call can fail with an empty set and a valid signal.
  sigset_t none;
  static_cast<void>(sigemptyset(&none));
  static_cast<void>(::sigprocmask(SIG_SETMASK, &none, nullptr));
  static_cast<void>(std::signal(SIGPIPE, SIG_DFL));

  move_fd(plan.records, record_fd);
  // Without /dev/null (a bare container) standard input stays what the
  // harness was given, as a plain program would find it.
  const int empty = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (empty >= 0) move_fd(empty, STDIN_FILENO);
  move_fd(files.output(), STDOUT_FILENO);
  move_fd(files.error(), STDERR_FILENO);
  // The rest are the harness's: the report file, the signalfd, other workers'
  // pipes, whatever the caller passed. A library writing to "its" descriptor
  // must not reach any of them.
  close_all_but_standard_and(record_fd);
  // Unbuffered, so what a check printed before it crashed is in the file. It
  // fails only for a mode other than these.
  static_cast<void>(std::setvbuf(stdout, nullptr, _IONBF, 0));
}

}  // namespace

void run_worker(const WorkerPlan& plan, CheckBoard& board, const OutputFiles& files) {
  const int record_fd = worker_record_fd();
  become_worker(plan, files, record_fd);
  const WorkerState fresh = worker_state(record_fd);
  const Lingering fresh_lingering = lingering_now(fresh.threads);
  const RunLedger& ledger = *plan.ledger;
  const std::span<const vexa_testkit::Registration* const> checks = ledger.plan().checks;
  while (const std::optional<std::uint32_t> check = board.claim(plan.id, plan.seat)) {
    const vexa_testkit::CaseSettings settings = ledger.settings_at(
        Clock::now(), board.unclaimed() + 1, ledger.plan().workers, &board.beacon(*check));
    // Each check's output is its own.
    empty_capture(STDOUT_FILENO);
    empty_capture(STDERR_FILENO);
    CheckRecord record = run_check(*checks[*check], *check, settings);
    board.mark_returned(*check);
    // What a stream the check broke could not write is lost to it, as it
    // would be to a plain program; the captures hold what got through.
    static_cast<void>(std::fflush(nullptr));
    const WorkerState now = worker_state(record_fd);
    const std::vector<std::string> lingering =
        lingering_notes(fresh_lingering, lingering_now(now.threads));
    const std::optional<int> replaced = replaced_fd(fresh, now);
    if (replaced == record_fd) {
      board.mark_broken_channel(*check, *replaced);
      ::_exit(1);
    }
    if (replaced) {
      // What the check wrote went wherever it pointed the descriptor: the
      // captures say nothing of it.
      // A failure the check met itself keeps its case; otherwise the case it ended on.
      const Failed* const earlier = std::get_if<Failed>(&record.outcome);
      Failed failed =
          failure_at_check(*checks[*check], FailureKind::Channel, broken_channel_message(*replaced),
                           earlier != nullptr ? earlier->case_number : board.current_case(*check));
      record.outcome = std::move(failed);
    } else {
      record.captured_output = captured_text(STDOUT_FILENO, "standard output");
      record.captured_error = captured_text(STDERR_FILENO, "standard error");
    }
    for (const std::string& note : end_leftover_processes()) {
      record.captured_error += note + '\n';
    }
    for (const std::string& note : lingering) record.captured_error += note + '\n';
    // The next check gets a process as fresh as the first: after a failure,
    // a change the check left behind, or a thread or timer that would act in
    // the next check's time, a new worker takes over.
    if (!write_all(record_fd, encode_record(record))) ::_exit(1);
    if (is_failure(record.outcome) || changed(fresh, now) || !lingering.empty()) ::_exit(0);
  }
  ::_exit(0);
}

}  // namespace vexa_harness
