#include "worker.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "check_execution.hpp"
#include "record_codec.hpp"
#include "write_all.hpp"

namespace vexa_harness {
namespace {

// The worker starts as the harness left it at the fork; a check must find the
// process as a plain program would.
void become_worker(const OutputFiles& files) {
  // A group of its own: a terminal's Ctrl-C reaches the harness alone, and the
  // harness can end the worker together with anything the check started.
  static_cast<void>(::setpgid(0, 0));
  const pid_t harness = ::getppid();
  static_cast<void>(::prctl(PR_SET_PDEATHSIG, SIGKILL));
  if (::getppid() != harness) ::_exit(1);  // the harness died before the line above

  sigset_t none;
  sigemptyset(&none);
  static_cast<void>(::sigprocmask(SIG_SETMASK, &none, nullptr));
  static_cast<void>(std::signal(SIGPIPE, SIG_DFL));

  const int empty = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (empty >= 0) {
    static_cast<void>(::dup2(empty, STDIN_FILENO));
    ::close(empty);
  }
  static_cast<void>(::dup2(files.output(), STDOUT_FILENO));
  static_cast<void>(::dup2(files.error(), STDERR_FILENO));
  // Unbuffered, so what a check printed before it crashed is in the file.
  static_cast<void>(std::setvbuf(stdout, nullptr, _IONBF, 0));
}

}  // namespace

void run_worker(const WorkerPlan& plan, CheckBoard& board, const OutputFiles& files) {
  become_worker(files);
  while (const std::optional<std::uint32_t> check = board.claim(plan.id)) {
    vexa_testkit::CaseSettings settings = plan.settings;
    settings.beacon = &board.beacon(*check);
    const CheckRecord record = execute_check(*plan.checks[*check], *check, settings, files);
    if (!write_all(plan.records, encode_record(record))) ::_exit(1);
  }
  ::_exit(0);
}

}  // namespace vexa_harness
