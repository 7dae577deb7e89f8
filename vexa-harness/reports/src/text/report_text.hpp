// Wording and figures that several reports share: a run's tallies, the text of
// a failure, the notes for checks that did not end, and where a failure is.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reports/finished_run.hpp"

namespace vexa_harness::detail {

/// Lets std::visit take one lambda per alternative, so that a new outcome
/// fails to compile wherever it is not handled.
template <typename... Visitors>
struct Overloaded : Visitors... {
  using Visitors::operator()...;
};

/// How many checks of a run ended each way.
struct RunTally {
  std::uint32_t passed = 0;
  std::uint32_t failed = 0;
  std::uint32_t stopped = 0;
  std::uint32_t not_run = 0;

  [[nodiscard]] constexpr std::uint32_t total() const {
    return passed + failed + stopped + not_run;
  }
};

[[nodiscard]] RunTally tally(const FinishedRun& run);

/// `count` and `noun`, with an "s" unless `count` is 1: "1 test case", "2 assertions".
[[nodiscard]] std::string counted(std::uint32_t count, std::string_view noun);

[[nodiscard]] double seconds(std::chrono::nanoseconds duration);
[[nodiscard]] double milliseconds(std::chrono::nanoseconds duration);

/// The lines of `text`; a newline at its end closes the last line rather than
/// opening an empty one. The views point into `text`, which must outlive them:
/// a temporary string is refused.
[[nodiscard]] std::vector<std::string_view> lines(std::string_view text);
std::vector<std::string_view> lines(std::string&& text) = delete;

/// The failure's message, then each of its context lines, joined by newlines.
[[nodiscard]] std::string failure_text(const Failed& failure);

/// A place in the sources.
struct Place {
  std::string_view file;
  std::uint32_t line = 0;
};

/// Where the failure is reported; the check's own place when the record names
/// no file (a worker that died leaves none).
[[nodiscard]] Place failure_place(const Failed& failure,
                                  const vexa_testkit::Registration& registration);

/// Where the check's name stands in its definition.
[[nodiscard]] Place check_place(const vexa_testkit::Registration& registration);

/// "file:line".
[[nodiscard]] std::string place_text(Place place);

/// "SIGTERM" for SIGTERM; "signal 77" for a number the C library cannot name.
[[nodiscard]] std::string signal_name(int signal);

/// "the run was interrupted by SIGTERM", or without the signal when none is known.
[[nodiscard]] std::string interruption(std::optional<int> signal);

/// Why a stopped check has no result: "the run was interrupted by SIGTERM
/// before the check ended".
[[nodiscard]] std::string stopped_note(std::optional<int> signal);

/// Why a check did not run: the run reached its allowed number of failures,
/// or its registration says it is never run.
[[nodiscard]] std::string_view not_run_note(const NotRun& not_run);

}  // namespace vexa_harness::detail
