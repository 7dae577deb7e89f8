// A fixture whose first checks each leave something in their worker that acts
// 300 ms after they return, and whose last check takes a second: a worker
// that ran it after them would have it blamed for what they left.
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "vexa_harness/harness.hpp"
#include "vexa_testkit/registration.hpp"

namespace fixture {

using vexa_testkit::Result;

constexpr std::chrono::milliseconds later{300};

Result<void> leaves_a_thread_that_aborts() {
  std::thread([] {
    std::this_thread::sleep_for(later);
    std::abort();
  }).detach();
  return {};
}

Result<void> leaves_a_thread_that_prints() {
  std::thread([] {
    std::this_thread::sleep_for(later);
    const char line[] = "a line printed late\n";
    static_cast<void>(::write(STDOUT_FILENO, line, std::strlen(line)));
  }).detach();
  return {};
}

Result<void> arms_a_timer() {
  // SIGALRM's default action ends the process that takes it.
  const itimerval timer{.it_interval = {}, .it_value = {.tv_sec = 0, .tv_usec = 300'000}};
  static_cast<void>(::setitimer(ITIMER_REAL, &timer, nullptr));
  return {};
}

Result<void> takes_a_second() {
  std::this_thread::sleep_for(std::chrono::seconds(1));
  return {};
}

template <auto check>
constexpr vexa_testkit::Registration unit(const char* name) {
  return vexa_testkit::unit_test(
      name, {"vexa-harness/process_tests/endings/fixture_lingering_checks.cpp", 1, 1},
      &vexa_testkit::check_wrapper<check>);
}

constexpr std::array registrations{unit<&arms_a_timer>("linger::arms_a_timer"),
                                   unit<&leaves_a_thread_that_aborts>("linger::thread_aborts"),
                                   unit<&leaves_a_thread_that_prints>("linger::thread_prints"),
                                   unit<&takes_a_second>("linger::z_takes_a_second")};

constexpr auto table = [] {
  std::array<const vexa_testkit::Registration*, registrations.size()> pointers{};
  for (std::size_t at = 0; at < pointers.size(); ++at) pointers[at] = &registrations[at];
  return pointers;
}();
static_assert(vexa_testkit::sorted_by_name(table));

}  // namespace fixture

int main(int argc, char** argv) { return vexa_harness::run_harness(fixture::table, argc, argv); }
