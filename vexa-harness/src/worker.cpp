#include "worker.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <variant>

#include "check_execution.hpp"
#include "leftover_processes.hpp"
#include "record_codec.hpp"
#include "worker_end.hpp"
#include "worker_state.hpp"
#include "write_all.hpp"

namespace vexa_harness {
namespace {

// Puts `from` at `to`, closed on exec like every descriptor of the harness.
void move_fd(int from, int to) {
  if (from == to) return;
  static_cast<void>(::dup3(from, to, O_CLOEXEC));
}

// The worker starts as the harness left it at the fork; a check must find the
// process as a plain program would, with no descriptor of the harness's.
void become_worker(const WorkerPlan& plan, const OutputFiles& files) {
  // A group of its own: a terminal's Ctrl-C reaches the harness alone, and the
  // harness can end the worker together with anything the check started.
  static_cast<void>(::setpgid(0, 0));
  const pid_t harness = ::getppid();
  static_cast<void>(::prctl(PR_SET_PDEATHSIG, SIGKILL));
  if (::getppid() != harness) ::_exit(1);  // the harness died before the line above
  adopt_orphans();

  sigset_t none;
  sigemptyset(&none);
  static_cast<void>(::sigprocmask(SIG_SETMASK, &none, nullptr));
  static_cast<void>(std::signal(SIGPIPE, SIG_DFL));

  // The pipe first, out of the way of the numbers below it.
  const int records = ::fcntl(plan.records, F_DUPFD_CLOEXEC, worker_record_fd + 1);
  if (records < 0) ::_exit(1);
  const int empty = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (empty >= 0) move_fd(empty, STDIN_FILENO);
  move_fd(files.output(), STDOUT_FILENO);
  move_fd(files.error(), STDERR_FILENO);
  move_fd(records, worker_record_fd);
  // The rest are the harness's: the report file, the signalfd, other workers'
  // pipes, whatever the caller passed. A library writing to "its" descriptor
  // must not reach any of them.
  if (::close_range(worker_record_fd + 1, ~0U, 0) != 0) {
    for (int fd = worker_record_fd + 1; fd < 65536; ++fd) ::close(fd);
  }
  // Unbuffered, so what a check printed before it crashed is in the file.
  static_cast<void>(std::setvbuf(stdout, nullptr, _IONBF, 0));
}

// Empties the worker's captures before a check, so each check's output is its own.
void clear_captures() {
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    static_cast<void>(::ftruncate(fd, 0));
    static_cast<void>(::lseek(fd, 0, SEEK_SET));
  }
}

[[noreturn]] void send_and_end(const CheckRecord& record, int status) {
  if (!write_all(worker_record_fd, encode_record(record))) ::_exit(1);
  ::_exit(status);
}

}  // namespace

void run_worker(const WorkerPlan& plan, CheckBoard& board, const OutputFiles& files) {
  become_worker(plan, files);
  const WorkerState fresh = worker_state();
  while (const std::optional<std::uint32_t> check = board.claim(plan.id)) {
    vexa_testkit::CaseSettings settings = plan.settings;
    settings.beacon = &board.beacon(*check);
    clear_captures();
    CheckRecord record = run_check(*plan.checks[*check], *check, settings);
    board.mark_returned(*check);
    static_cast<void>(std::fflush(nullptr));
    const WorkerState now = worker_state();
    const std::optional<int> replaced = replaced_fd(fresh, now);
    if (replaced == worker_record_fd) {
      board.mark_broken_channel(*check, *replaced);
      ::_exit(1);
    }
    if (replaced) {
      // What the check wrote went wherever it pointed the descriptor: the
      // captures say nothing of it.
      const vexa_testkit::Registration& registration = *plan.checks[*check];
      Failed failed{.kind = FailureKind::Channel,
                    .message = broken_channel_message(*replaced),
                    .context = {},
                    .file = registration.source.file,
                    .line = registration.source.start_line};
      if (const Failed* earlier = std::get_if<Failed>(&record.outcome)) {
        failed.case_number = earlier->case_number;
      } else {
        failed.case_number = board.current_case(*check);
      }
      if (auto line = died_on_case_line(failed.case_number)) failed.context.push_back(*line);
      record.outcome = std::move(failed);
    } else {
      record.captured_output = captured_text(STDOUT_FILENO, "standard output");
      record.captured_error = captured_text(STDERR_FILENO, "standard error");
    }
    for (const std::string& note : end_leftover_processes()) {
      record.captured_error += note + '\n';
    }
    // The next check gets a process as fresh as the first: after a failure,
    // or a change the check left behind, a new worker takes over.
    if (is_failure(record.outcome) || changed(fresh, worker_state())) send_and_end(record, 0);
    if (!write_all(worker_record_fd, encode_record(record))) ::_exit(1);
  }
  ::_exit(0);
}

}  // namespace vexa_harness
