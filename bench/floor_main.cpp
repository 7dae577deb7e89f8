// The floor for timing a whole run of vexa-tests: a program that loads the same
// shared libraries and does nothing, so the difference is the checks' own work.
// It ends as vexa-tests ends, with _Exit after flushing: no exit handler
// writes a page that a fork shared.
//
// With --idle-worker it also forks a child that ends at once (with _exit) and
// waits for it: the least a run in a worker process can cost on this machine,
// whatever the worker then does.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

int idle_worker() {
  const pid_t worker = fork();
  if (worker == 0) _exit(0);
  if (worker < 0) return 1;
  int status = 0;
  return waitpid(worker, &status, 0) == worker && WIFEXITED(status) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int status = argc > 1 && std::string_view(argv[1]) == "--idle-worker" ? idle_worker() : 0;
  static_cast<void>(std::fflush(nullptr));
  std::_Exit(status);
}
