// A fixture program for what the harness promises about a check's ending and
// its report: each way a check can end (with what it wrote and the case it was
// on), a hang that leaves a child behind, output between two checks of one
// worker, a check that writes into its worker's pipe ahead of two more, the
// allowed failures of -a and -x, the order under --rng-seed, replay lines for
// case 0 and for a case past its time limit, a last case that ends past a
// --soak-for budget and a check that fails after its share of one, and two
// workers that end one after the other while the other is inside a check.
//
// Set in the environment:
//   VEXA_ENDINGS_READY=PATH      ends::hangs_with_a_child creates PATH once it
//                                has written its output and started its child
//   VEXA_ENDINGS_MARKS=DIR       where the seats:: checks leave their marks
//   VEXA_ENDINGS_SEAT_ENDING=hang  the seats:: checks that wait for a mark
//                                then hang; otherwise they abort
//   VEXA_ENDINGS_WORKERS_DIE=1   every process the harness forks ends at once,
//                                before it can claim a check
// And one command line of this program alone:
//   --expected-order SEED ITEM...  prints, one per line, the names of the
//                                checks ITEM... select, in the order that
//                                --order rand --rng-seed SEED runs them
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "command_line/selection.hpp"
#include "vexa_harness/harness.hpp"
#include "vexa_testkit/assert.hpp"
#include "vexa_testkit/random.hpp"
#include "vexa_testkit/registration.hpp"
#include "vexa_testkit/seeded_cases.hpp"

namespace {

using vexa_testkit::Error;
using vexa_testkit::Result;

struct NumberedCase {
  std::uint32_t number = 0;
  std::uint32_t size = 0;
};

// `count` seeded cases, each told its own number, so a fault can sit at one
// number whatever the values drawn; `walk` gets each case the shard walks.
Result<void> numbered_cases(vexa_testkit::CaseRun& run, std::uint32_t count,
                            const vexa_testkit::CaseWalk<NumberedCase>& walk) {
  std::uint32_t drawn = 0;
  return vexa_testkit::run_seeded_cases<NumberedCase>(
      run, 0x454E4453, count,
      [&drawn](vexa_testkit::Random& random) {
        return NumberedCase{.number = drawn++, .size = random.uniform_u32_inclusive(1, 64)};
      },
      [](std::uint32_t number, const NumberedCase& numbered) {
        return fmt::format("case {}: size {}", number, numbered.size);
      },
      walk);
}

void write_to(int fd, std::string_view text) {
  static_cast<void>(::write(fd, text.data(), text.size()));
}

}  // namespace

namespace budget {
namespace {
// A short case: a check under a budget stops within one of them of its share,
// and leaves the shared CPUs to the rest of the suite while it waits.
Result<void> sleeps_a_little(const NumberedCase&) {
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return {};
}
}  // namespace
// Walks its share of the budget, then fails: its worker ends, and the checks
// after it start in a fresh one, with what is left of the run's budget.
VEXA_CHECK(budget, a_fails_after_its_share, 1) {
  if (Result<void> walked = numbered_cases(case_run, 1, &sleeps_a_little); !walked) return walked;
  return std::unexpected(Error("failed after its share of the budget"));
}
VEXA_CHECK(budget, b_walks_what_is_left, 1) {
  return numbered_cases(case_run, 1, &sleeps_a_little);
}
// One case that ends past a one-second budget, well within 60 s plus it.
VEXA_CHECK(budget, last_case_ends_past_it, 1) {
  return numbered_cases(case_run, 1, [](const NumberedCase&) -> Result<void> {
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    return {};
  });
}
}  // namespace budget

namespace channel {
// The start of a frame far longer than all the records the worker sends after
// it, and short of a length the harness refuses at once: the pipe carries no
// record from here on, which the harness can tell only when the worker ends,
// having run the two checks after this one too.
VEXA_CHECK(channel, a_writes_a_frame_start, 0) {
  // The worker keeps one descriptor past standard error: its pipe.
  for (int fd = 3; fd < 1024; ++fd) {
    struct stat file{};
    if (::fstat(fd, &file) != 0 || !S_ISFIFO(file.st_mode)) continue;
    const std::uint64_t length = std::uint64_t{1} << 20;
    if (::write(fd, &length, sizeof length) != sizeof length) break;
    return {};
  }
  return std::unexpected(Error("no pipe to the harness to write into"));
}
VEXA_CHECK(channel, b_passes, 0) { return {}; }
VEXA_CHECK(channel, c_passes, 0) { return {}; }
}  // namespace channel

namespace ends {
// Printed through stdio, which buffers unless the worker says otherwise, then
// the process ends on SIGABRT in case 3.
VEXA_CHECK(ends, aborts, 5) {
  return numbered_cases(case_run, 5, [](const NumberedCase& numbered) -> Result<void> {
    if (numbered.number != 3) return {};
    std::fputs("ends::aborts wrote to standard output\n", stdout);
    std::fputs("ends::aborts wrote to standard error\n", stderr);
    std::abort();
  });
}
VEXA_CHECK(ends, exits, 5) {
  return numbered_cases(case_run, 5, [](const NumberedCase& numbered) -> Result<void> {
    if (numbered.number != 2) return {};
    write_to(STDOUT_FILENO, "ends::exits wrote to standard output\n");
    ::_exit(3);
  });
}
VEXA_CHECK(ends, fails_an_assertion, 5) {
  return numbered_cases(case_run, 5, [](const NumberedCase& numbered) -> Result<void> {
    fmt::print(stdout, "ends::fails_an_assertion walks case {}\n", numbered.number);
    vexa_testkit::assert_that(numbered.number != 1, "numbered.number != 1");
    return {};
  });
}
// Starts a child, which stays in its worker's process group, writes, then
// waits for ever.
VEXA_CHECK(ends, hangs_with_a_child, 0) {
  const pid_t child = ::fork();
  if (child < 0) return std::unexpected(Error("cannot fork"));
  if (child == 0) {
    // Holds none of the run's pipes, so only the end of its group ends it.
    ::close_range(3, ~0U, 0);
    for (;;) ::pause();
  }
  write_to(STDOUT_FILENO, fmt::format("child {}\n", child));
  write_to(STDERR_FILENO, "ends::hangs_with_a_child waits\n");
  if (const char* const ready = std::getenv("VEXA_ENDINGS_READY"); ready != nullptr) {
    const int mark = ::open(ready, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (mark >= 0) ::close(mark);
  }
  for (;;) ::pause();
}
VEXA_CHECK(ends, passes, 0) {
  std::fputs("ends::passes wrote to standard output\n", stdout);
  return {};
}
VEXA_CHECK(ends, returns_an_error, 0) { return std::unexpected(Error("binding has no slices")); }
VEXA_CHECK(ends, throws, 0) { throw std::runtime_error("no such tile"); }
}  // namespace ends

namespace files {
VEXA_CHECK(files, a_writes, 0) {
  write_to(STDOUT_FILENO, "files::a_writes wrote to standard output\n");
  write_to(STDERR_FILENO, "files::a_writes wrote to standard error\n");
  return {};
}
VEXA_CHECK(files, b_writes_nothing, 0) { return {}; }
}  // namespace files

namespace order {
VEXA_CHECK(order, a, 0) { return {}; }
VEXA_CHECK(order, b, 0) { return {}; }
VEXA_CHECK(order, c, 0) { return {}; }
VEXA_CHECK(order, d, 0) { return {}; }
VEXA_CHECK(order, e, 0) { return {}; }
VEXA_CHECK(order, f, 0) { return {}; }
VEXA_CHECK(order, g, 0) { return {}; }
VEXA_CHECK(order, h, 0) { return {}; }
}  // namespace order

namespace prints {
// Through stdio and without a flush: the harness must flush it with the check.
VEXA_CHECK(prints, through_stdio, 0) {
  std::fputs("prints::through_stdio wrote to standard output\n", stdout);
  return {};
}
}  // namespace prints

namespace replay {
VEXA_CHECK(replay, aborts_at_case_0, 4) {
  return numbered_cases(case_run, 4, [](const NumberedCase& numbered) -> Result<void> {
    if (numbered.number == 0) std::abort();
    return {};
  });
}
VEXA_CHECK(replay, fails_at_case_0, 4) {
  return numbered_cases(case_run, 4, [](const NumberedCase& numbered) -> Result<void> {
    vexa_testkit::assert_that(numbered.number != 0, "numbered.number != 0");
    return {};
  });
}
VEXA_CHECK(replay, fails_at_case_3, 4) {
  return numbered_cases(case_run, 4, [](const NumberedCase& numbered) -> Result<void> {
    vexa_testkit::assert_that(numbered.number != 3, "numbered.number != 3");
    return {};
  });
}
// Waits for ever in case 5, which only a soak reaches: its time limit ends it.
VEXA_CHECK(replay, hangs_at_case_5, 4) {
  return numbered_cases(case_run, 4, [](const NumberedCase& numbered) -> Result<void> {
    if (numbered.number == 5) {
      for (;;) ::pause();
    }
    return {};
  });
}
}  // namespace replay

namespace seats {
namespace {
// Waits for the mark `name` that another check leaves, then ends its worker
// there: aborts, or hangs for its time limit to end.
Result<void> end_after_mark(const char* name) {
  const char* const marks = std::getenv("VEXA_ENDINGS_MARKS");
  if (marks == nullptr) return std::unexpected(Error("VEXA_ENDINGS_MARKS is not set"));
  const std::string mark = fmt::format("{}/{}", marks, name);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  struct stat file{};
  while (::stat(mark.c_str(), &file) != 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      return std::unexpected(Error(fmt::format("no mark {} within 30 s", name)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const char* const ending = std::getenv("VEXA_ENDINGS_SEAT_ENDING");
  if (ending != nullptr && std::string_view(ending) == "hang") {
    for (;;) ::pause();
  }
  std::abort();
}

Result<void> leave_mark(const char* name) {
  const char* const marks = std::getenv("VEXA_ENDINGS_MARKS");
  if (marks == nullptr) return std::unexpected(Error("VEXA_ENDINGS_MARKS is not set"));
  const int mark =
      ::open(fmt::format("{}/{}", marks, name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (mark < 0) return std::unexpected(Error(fmt::format("cannot leave the mark {}", name)));
  ::close(mark);
  return {};
}
}  // namespace
// On two workers: whichever takes a_fails ends at once, and a new worker
// takes its seat while the other waits in b_ends_after_c for c_marks, which
// only that new worker can run; the next two repeat it for the other seat.
VEXA_CHECK(seats, a_fails, 0) { return std::unexpected(Error("the first worker ends here")); }
VEXA_CHECK(seats, b_ends_after_c, 0) { return end_after_mark("c"); }
VEXA_CHECK(seats, c_marks, 0) { return leave_mark("c"); }
VEXA_CHECK(seats, d_ends_after_e, 0) { return end_after_mark("e"); }
VEXA_CHECK(seats, e_marks, 0) { return leave_mark("e"); }
}  // namespace seats

namespace stop {
VEXA_CHECK(stop, fails_1, 0) { return std::unexpected(Error("the first of four fails")); }
VEXA_CHECK(stop, fails_2, 0) { return std::unexpected(Error("the second of four fails")); }
VEXA_CHECK(stop, fails_3, 0) { return std::unexpected(Error("the third of four fails")); }
VEXA_CHECK(stop, fails_4, 0) { return std::unexpected(Error("the fourth of four fails")); }
}  // namespace stop

namespace {

constexpr std::array table{&budget::a_fails_after_its_share_registration,
                           &budget::b_walks_what_is_left_registration,
                           &budget::last_case_ends_past_it_registration,
                           &channel::a_writes_a_frame_start_registration,
                           &channel::b_passes_registration,
                           &channel::c_passes_registration,
                           &ends::aborts_registration,
                           &ends::exits_registration,
                           &ends::fails_an_assertion_registration,
                           &ends::hangs_with_a_child_registration,
                           &ends::passes_registration,
                           &ends::returns_an_error_registration,
                           &ends::throws_registration,
                           &files::a_writes_registration,
                           &files::b_writes_nothing_registration,
                           &order::a_registration,
                           &order::b_registration,
                           &order::c_registration,
                           &order::d_registration,
                           &order::e_registration,
                           &order::f_registration,
                           &order::g_registration,
                           &order::h_registration,
                           &prints::through_stdio_registration,
                           &replay::aborts_at_case_0_registration,
                           &replay::fails_at_case_0_registration,
                           &replay::fails_at_case_3_registration,
                           &replay::hangs_at_case_5_registration,
                           &seats::a_fails_registration,
                           &seats::b_ends_after_c_registration,
                           &seats::c_marks_registration,
                           &seats::d_ends_after_e_registration,
                           &seats::e_marks_registration,
                           &stop::fails_1_registration,
                           &stop::fails_2_registration,
                           &stop::fails_3_registration,
                           &stop::fails_4_registration};
static_assert(vexa_testkit::sorted_by_name(table));

// The names `items` select, shuffled as the harness's own ordering does for `seed`.
int print_expected_order(std::uint64_t seed, std::span<char* const> items) noexcept {
  try {
    const std::vector<std::string> arguments(items.begin(), items.end());
    const auto selected = vexa_harness::select_checks(table, arguments);
    if (!selected) {
      std::fputs(selected.error().c_str(), stderr);
      return 101;
    }
    for (const std::size_t index :
         vexa_harness::run_order(table, *selected, vexa_harness::RunOrder::Random, seed)) {
      fmt::print("{}\n", table[index]->name);
    }
    return 0;
  } catch (const std::exception& error) {
    std::fputs(error.what(), stderr);
    return 101;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--expected-order") == 0) {
    return print_expected_order(std::strtoull(argv[2], nullptr, 10),
                                std::span<char* const>(argv + 3, argv + argc));
  }
  if (std::getenv("VEXA_ENDINGS_WORKERS_DIE") != nullptr) {
    static_cast<void>(::pthread_atfork(nullptr, nullptr, [] { ::_exit(3); }));
  }
  return vexa_harness::run_harness(table, argc, argv);
}
