// A fixture whose first check leaves its process changed and passes, and
// whose second fails if it finds that change: a worker that ran both, one
// after the other, would blame the second for the first's doing.
#include <sys/resource.h>

#include <array>
#include <csignal>

#include "vexa_harness/harness.hpp"
#include "vexa_testkit/assert.hpp"
#include "vexa_testkit/registration.hpp"

namespace fixture {

using vexa_testkit::Result;

Result<void> a_leaves_its_process_changed() {
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  static_cast<void>(::sigprocmask(SIG_BLOCK, &blocked, nullptr));
  const rlimit none{0, 0};
  static_cast<void>(::setrlimit(RLIMIT_CORE, &none));
  return {};
}

Result<void> b_finds_its_process_fresh() {
  sigset_t blocked;
  sigemptyset(&blocked);
  static_cast<void>(::sigprocmask(SIG_BLOCK, nullptr, &blocked));
  vexa_testkit::assert_that(sigismember(&blocked, SIGUSR1) == 0,
                            "sigismember(&blocked, SIGUSR1) == 0");
  return {};
}

constexpr vexa_testkit::Registration registrations[] = {
    vexa_testkit::unit_test("fixture::a_leaves_its_process_changed",
                            {"vexa-harness/tests/fixture_damage_checks.cpp", 17, 14},
                            &vexa_testkit::check_wrapper<&a_leaves_its_process_changed>),
    vexa_testkit::unit_test("fixture::b_finds_its_process_fresh",
                            {"vexa-harness/tests/fixture_damage_checks.cpp", 27, 14},
                            &vexa_testkit::check_wrapper<&b_finds_its_process_fresh>),
};

constexpr std::array<const vexa_testkit::Registration*, 2> table{&registrations[0],
                                                                 &registrations[1]};

}  // namespace fixture

int main(int argc, char** argv) { return vexa_harness::run_harness(fixture::table, argc, argv); }
