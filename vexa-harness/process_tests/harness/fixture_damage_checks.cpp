// A fixture of pairs of checks: the first of each leaves its process changed in
// one way alone (a signal's handler, a signal ignored, a resource limit, the
// signal mask) and passes; the second fails if it finds that change. A worker
// that ran both, one after the other, would blame the second for the first's
// doing.
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <csignal>

#include "vexa_harness/harness.hpp"
#include "vexa_testkit/assert.hpp"
#include "vexa_testkit/registration.hpp"

namespace {

using vexa_testkit::Error;
using vexa_testkit::Result;

void on_sigusr1(int /*signal*/) {}

// What a plain program finds, and so a worker as it starts.
Result<void> expect_sigusr1_default() {
  struct sigaction action{};
  if (::sigaction(SIGUSR1, nullptr, &action) != 0) {
    return std::unexpected(Error("cannot read the action of SIGUSR1"));
  }
  vexa_testkit::assert_that(action.sa_handler == SIG_DFL, "action.sa_handler == SIG_DFL");
  return {};
}

}  // namespace

namespace handler {
VEXA_CHECK(handler, a_catches_sigusr1, 0) {
  struct sigaction action{};
  action.sa_handler = &on_sigusr1;
  sigemptyset(&action.sa_mask);
  if (::sigaction(SIGUSR1, &action, nullptr) != 0) {
    return std::unexpected(Error("cannot catch SIGUSR1"));
  }
  return {};
}
VEXA_CHECK(handler, b_finds_the_default, 0) { return expect_sigusr1_default(); }
}  // namespace handler

namespace ignored {
VEXA_CHECK(ignored, a_ignores_sigusr1, 0) {
  if (std::signal(SIGUSR1, SIG_IGN) == SIG_ERR) {
    return std::unexpected(Error("cannot ignore SIGUSR1"));
  }
  return {};
}
VEXA_CHECK(ignored, b_finds_the_default, 0) { return expect_sigusr1_default(); }
}  // namespace ignored

namespace limit {
// One file less than the process may open: a limit any process can lower.
VEXA_CHECK(limit, a_lowers_the_open_files_limit, 0) {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == 0) {
    return std::unexpected(Error("no limit of open files to lower"));
  }
  --files.rlim_cur;
  if (::setrlimit(RLIMIT_NOFILE, &files) != 0) {
    return std::unexpected(Error("cannot lower the limit of open files"));
  }
  return {};
}
// A worker starts with the limits of the harness that forked it.
VEXA_CHECK(limit, b_finds_the_harness_limit, 0) {
  rlimit own{};
  rlimit harness{};
  if (::getrlimit(RLIMIT_NOFILE, &own) != 0 ||
      ::prlimit(::getppid(), RLIMIT_NOFILE, nullptr, &harness) != 0) {
    return std::unexpected(Error("cannot read the limits of open files"));
  }
  vexa_testkit::assert_that(own.rlim_cur == harness.rlim_cur && own.rlim_max == harness.rlim_max,
                            "own.rlim_cur == harness.rlim_cur && own.rlim_max == harness.rlim_max");
  return {};
}
}  // namespace limit

namespace mask {
VEXA_CHECK(mask, a_blocks_sigusr1, 0) {
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  if (::sigprocmask(SIG_BLOCK, &blocked, nullptr) != 0) {
    return std::unexpected(Error("cannot block SIGUSR1"));
  }
  return {};
}
VEXA_CHECK(mask, b_finds_it_unblocked, 0) {
  sigset_t blocked;
  sigemptyset(&blocked);
  static_cast<void>(::sigprocmask(SIG_BLOCK, nullptr, &blocked));
  vexa_testkit::assert_that(sigismember(&blocked, SIGUSR1) == 0,
                            "sigismember(&blocked, SIGUSR1) == 0");
  return {};
}
}  // namespace mask

namespace {

// In table order each change is followed by the check that looks for it.
constexpr std::array table{&handler::a_catches_sigusr1_registration,
                           &handler::b_finds_the_default_registration,
                           &ignored::a_ignores_sigusr1_registration,
                           &ignored::b_finds_the_default_registration,
                           &limit::a_lowers_the_open_files_limit_registration,
                           &limit::b_finds_the_harness_limit_registration,
                           &mask::a_blocks_sigusr1_registration,
                           &mask::b_finds_it_unblocked_registration};
static_assert(vexa_testkit::sorted_by_name(table));

}  // namespace

int main(int argc, char** argv) { return vexa_harness::run_harness(table, argc, argv); }
