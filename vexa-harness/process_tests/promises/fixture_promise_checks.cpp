// A second fixture program, with checks that let a whole run show what the
// harness promises beyond how a check ends: which checks a command line
// selects, the times each report gives, checks that run at the same time or
// one after another, and the case count under --soak.
//
// Options of this program alone, taken out before the harness sees the rest:
//   --meeting-dir DIR  where meet::left and meet::right mark that they started
//   --step-log FILE    where each steps:: check appends its start and end
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "vexa_harness/harness.hpp"
#include "vexa_testkit/error.hpp"
#include "vexa_testkit/random.hpp"
#include "vexa_testkit/registration.hpp"
#include "vexa_testkit/seeded_cases.hpp"

namespace promise_fixture {
namespace {

using vexa_testkit::Error;
using vexa_testkit::Result;
using Clock = std::chrono::steady_clock;

std::string meeting_dir;
std::string step_log;

// How long each meeting check waits for the other: far longer than a second
// worker takes to start, even on a loaded machine.
constexpr std::chrono::seconds meeting_deadline{5};
// Long enough that two steps run at the same time would overlap.
constexpr std::chrono::milliseconds step_length{5};
constexpr std::chrono::milliseconds long_sleep{200};

std::int64_t nanoseconds_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

Result<void> examines_one_case(vexa_testkit::CaseRun& run) {
  return vexa_testkit::run_seeded_cases<std::uint32_t>(
      run, 0x4F4E45, 1, [](vexa_testkit::Random& random) { return random.uniform_u32(1, 9); },
      [](std::uint32_t number, std::uint32_t rows) {
        return fmt::format("case {}: rows {}", number, rows);
      },
      [](const std::uint32_t&) -> Result<void> { return {}; });
}

// Marks that `self` started, then waits for `other` to mark the same: both
// pass only when they run at the same time.
Result<void> meet(std::string_view self, std::string_view other) {
  if (meeting_dir.empty()) return std::unexpected(Error("no --meeting-dir given"));
  const std::filesystem::path folder(meeting_dir);
  const int mark = ::open((folder / self).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (mark < 0) {
    return std::unexpected(Error(fmt::format("cannot mark that meet::{} started", self)));
  }
  ::close(mark);
  const Clock::time_point deadline = Clock::now() + meeting_deadline;
  while (!std::filesystem::exists(folder / other)) {
    if (Clock::now() > deadline) {
      return std::unexpected(
          Error(fmt::format("meet::{} did not start while meet::{} waited", other, self)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return {};
}

Result<void> meet_left() { return meet("left", "right"); }
Result<void> meet_right() { return meet("right", "left"); }

Result<void> passes() { return {}; }

// One line per event, in one write to a file opened for appending, so lines
// from several workers never mix.
Result<void> append_step(std::string_view event, std::string_view name) {
  const int log = ::open(step_log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (log < 0) return std::unexpected(Error("cannot open the --step-log file"));
  const std::string line = fmt::format("{} {} {} {}\n", event, name, ::getpid(),
                                       Clock::now().time_since_epoch().count());
  const bool whole = ::write(log, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(log);
  if (!whole) return std::unexpected(Error("cannot write the --step-log file"));
  return {};
}

template <const char* name>
Result<void> step() {
  if (step_log.empty()) return std::unexpected(Error("no --step-log given"));
  if (auto started = append_step("start", name); !started) return started;
  std::this_thread::sleep_for(step_length);
  return append_step("end", name);
}

constexpr char step_a[] = "steps::a";
constexpr char step_b[] = "steps::b";
constexpr char step_c[] = "steps::c";
constexpr char step_d[] = "steps::d";

// Each time check prints its own measurement, which the harness files with it.
Result<void> takes_long() {
  const Clock::time_point start = Clock::now();
  std::this_thread::sleep_for(long_sleep);
  fmt::print("time::long took {} ns\n", nanoseconds_since(start));
  return {};
}

Result<void> takes_short() {
  const Clock::time_point start = Clock::now();
  fmt::print("time::short took {} ns\n", nanoseconds_since(start));
  return {};
}

constexpr const char* file = "vexa-harness/process_tests/promises/fixture_promise_checks.cpp";

constexpr vexa_testkit::Registration registrations[] = {
    vexa_testkit::seeded_unit_test<&examines_one_case>("cases::one", {file, 52, 14}, 1),
    vexa_testkit::unit_test("meet::left", {file, 82, 14}, &vexa_testkit::check_wrapper<&meet_left>),
    vexa_testkit::unit_test("meet::right", {file, 83, 14},
                            &vexa_testkit::check_wrapper<&meet_right>),
    vexa_testkit::unit_test("names::holds, a comma", {file, 85, 14},
                            &vexa_testkit::check_wrapper<&passes>),
    vexa_testkit::unit_test("names::plain", {file, 85, 14}, &vexa_testkit::check_wrapper<&passes>),
    vexa_testkit::unit_test("names::plain_too", {file, 85, 14},
                            &vexa_testkit::check_wrapper<&passes>),
    vexa_testkit::unit_test("steps::a", {file, 101, 14},
                            &vexa_testkit::check_wrapper<&step<step_a>>),
    vexa_testkit::unit_test("steps::b", {file, 101, 14},
                            &vexa_testkit::check_wrapper<&step<step_b>>),
    vexa_testkit::unit_test("steps::c", {file, 101, 14},
                            &vexa_testkit::check_wrapper<&step<step_c>>),
    vexa_testkit::unit_test("steps::d", {file, 101, 14},
                            &vexa_testkit::check_wrapper<&step<step_d>>),
    vexa_testkit::unit_test("time::long", {file, 114, 14},
                            &vexa_testkit::check_wrapper<&takes_long>),
    vexa_testkit::unit_test("time::short", {file, 121, 14},
                            &vexa_testkit::check_wrapper<&takes_short>),
};

constexpr auto table = [] {
  std::array<const vexa_testkit::Registration*, std::size(registrations)> pointers{};
  for (std::size_t at = 0; at < pointers.size(); ++at) pointers[at] = &registrations[at];
  return pointers;
}();

// The command line without this program's own options, which set the folder
// and log above.
std::vector<const char*> without_fixture_options(int argc, char** argv) {
  std::vector<const char*> kept;
  for (int at = 0; at < argc; ++at) {
    const std::string_view argument = argv[at];
    if (argument == "--meeting-dir" && at + 1 < argc) {
      meeting_dir = argv[++at];
    } else if (argument == "--step-log" && at + 1 < argc) {
      step_log = argv[++at];
    } else {
      kept.push_back(argv[at]);
    }
  }
  return kept;
}

}  // namespace
}  // namespace promise_fixture

int main(int argc, char** argv) {
  const std::vector<const char*> arguments = promise_fixture::without_fixture_options(argc, argv);
  return vexa_harness::run_harness(promise_fixture::table, static_cast<int>(arguments.size()),
                                   arguments.data());
}
