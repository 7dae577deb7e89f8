// vexa-tests' three checks in a bare main, one after another: the least a
// program making them can cost. Exits 0 when every check passed, 101 (as
// vexa-tests does) otherwise.
//
// With --isolated it is the fair peer of vexa-tests' isolation: what a user
// who wants each check in a process of its own runs without a harness. It
// starts this program once per check (`--check N`), one after another, and
// waits for each: three processes of a plain program, one check each.
//
// With --forked it is the least any isolation of the three checks costs: one
// fork, the checks in the child, the parent waiting for it. No harness can run
// them in a process of their own for less. Both processes end as vexa-tests
// and its workers end, with _exit after flushing, so its peer without the
// fork is --exit-at-once: the checks here, then _exit.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "baseline_checks.hpp"

namespace {

struct Check {
  const char* name;
  vexa_baseline::CheckTally (*run)();
};

constexpr std::array checks{
    Check{"diagnostic::tests::randomized_blas_gemm_matches_scalar_reference",
          &vexa_baseline::blas_gemm_matches_scalar_reference},
    Check{"diagnostic::tests::randomized_gelu_reorder_preserves_logical_coordinates",
          &vexa_baseline::gelu_reorder_preserves_logical_coordinates},
    Check{"tests::randomized_binding_values_follow_logical_slice_order",
          &vexa_baseline::binding_values_follow_logical_slice_order},
};

int run(const Check& check) {
  if (check.run().all_matched()) return 0;
  std::fputs("FAILED ", stderr);
  std::fputs(check.name, stderr);
  std::fputs("\n", stderr);
  return 101;
}

// Each check in a process of its own: this program again, with --check N.
int run_isolated(const char* self) {
  int status = 0;
  for (std::size_t at = 0; at < checks.size(); ++at) {
    std::string number = std::to_string(at);
    std::array<char*, 4> arguments{const_cast<char*>(self), const_cast<char*>("--check"),
                                   number.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, self, nullptr, nullptr, arguments.data(), environ) != 0) return 101;
    int ended = 0;
    if (waitpid(child, &ended, 0) != child || !WIFEXITED(ended) || WEXITSTATUS(ended) != 0) {
      status = 101;
    }
  }
  return status;
}

int run_all() {
  int status = 0;
  for (const Check& check : checks) {
    if (run(check) != 0) status = 101;
  }
  return status;
}

// Ends as vexa-tests ends: an exit handler would only write pages that a
// fork write-protected.
[[noreturn]] void exit_at_once(int status) {
  static_cast<void>(std::fflush(nullptr));
  _exit(status);
}

// The three checks in one child, the parent waiting for it.
[[noreturn]] void run_forked() {
  const pid_t child = fork();
  if (child == 0) exit_at_once(run_all());
  int ended = 0;
  const bool passed = child > 0 && waitpid(child, &ended, 0) == child && WIFEXITED(ended) &&
                      WEXITSTATUS(ended) == 0;
  exit_at_once(passed ? 0 : 101);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view option = argc > 1 ? argv[1] : "";
  if (option == "--isolated") return run_isolated(argv[0]);
  if (option == "--forked") run_forked();
  if (option == "--exit-at-once") exit_at_once(run_all());
  if (option == "--check" && argc > 2) {
    const auto at = static_cast<std::size_t>(std::strtoul(argv[2], nullptr, 10));
    return at < checks.size() ? run(checks[at]) : 101;
  }
  return run_all();
}
