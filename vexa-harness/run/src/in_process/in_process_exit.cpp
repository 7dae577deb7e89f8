#include "in_process/in_process_exit.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "platform/write_all.hpp"
#include "vexa_harness/harness.hpp"

namespace vexa_harness {
namespace {

// The handlers that exit and quick_exit call take no argument, so the running
// check's line can only be where they find it: the one piece of process-wide
// state in the harness, set and cleared by the guard alone. A plain pointer to
// the guard's own line, because static destructors run among the exit
// handlers, and the guard's frame is never unwound by an exit.
struct RunningCheck {
  const std::string* line = nullptr;
  int error_fd = -1;  // the harness's standard error, while the check's goes to its capture
};
RunningCheck running_check;  // NOLINT(*-avoid-non-const-global-variables)

void end_run_if_a_check_runs() {
  if (running_check.line == nullptr) return;
  static_cast<void>(write_all(running_check.error_fd, *running_check.line));
  ::_exit(exit_failure);
}

}  // namespace

InProcessExitGuard::InProcessExitGuard(std::string_view check)
    : line_(fmt::format(
          "the check {} ended the process with exit or quick_exit; the run has no report\n",
          check)),
      error_(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3)) {
  static const bool registered = [] {
    // Either registration can fail only when the process is out of memory;
    // the run goes on, unguarded, as it did before this guard existed.
    static_cast<void>(std::atexit(end_run_if_a_check_runs));
    static_cast<void>(std::at_quick_exit(end_run_if_a_check_runs));
    return true;
  }();
  static_cast<void>(registered);
  running_check = {.line = &line_, .error_fd = error_.get()};
}

InProcessExitGuard::~InProcessExitGuard() { running_check = {}; }

}  // namespace vexa_harness
