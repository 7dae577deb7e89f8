// The floor for timing a whole run of vexa-tests: a program that loads the same
// shared libraries and does nothing, so the difference is the checks' own work.
//
// With --idle-worker it also forks a child that ends at once and waits for it:
// the least a run in a worker process can cost on this machine, whatever the
// worker then does.
#include <sys/wait.h>
#include <unistd.h>

#include <string_view>

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--idle-worker") {
    const pid_t worker = fork();
    if (worker == 0) {
      _exit(0);
    }
    if (worker < 0) {
      return 1;
    }
    int status = 0;
    return waitpid(worker, &status, 0) == worker && WIFEXITED(status) ? 0 : 1;
  }
  return 0;
}
