// For tests of the reporters: finished records made by hand, one check of each
// outcome from the first fixture program, and the report a reporter writes of
// them.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "reports/reporter.hpp"

namespace vexa_harness::testing {

inline constexpr const char* fixture_file = "vexa-harness/process_tests/harness/fixture_checks.cpp";

/// The fixture program's check `name`, defined at `line` of `fixture_file`.
constexpr vexa_testkit::Registration registration(std::string_view name, std::uint32_t line) {
  vexa_testkit::Registration made;
  made.name = name;
  made.source.file = fixture_file;
  made.source.start_line = line;
  return made;
}

// The fixture program's checks the records are of, each where it is defined.
extern const vexa_testkit::Registration passes;
extern const vexa_testkit::Registration fails_equality;
extern const vexa_testkit::Registration returns_error;
extern const vexa_testkit::Registration aborts;
extern const vexa_testkit::Registration runs_long;
extern const vexa_testkit::Registration never_starts;

// What the failed checks say.
inline constexpr std::string_view equality_message =
    "assertion `left == right` failed\n  left: (3, 16)\n right: (3, 17)";
inline constexpr std::string_view case_line =
    "case 2: rows 28, inner 24, columns 16, transpose_left true, transpose_right false";
inline constexpr std::string_view wrapper_failure =
    "the test returned a termination value with a non-zero status code (1) which indicates a "
    "failure";

/// `check` ended with `outcome` after `duration`, and nothing else recorded.
[[nodiscard]] ReportedCheck reported(const vexa_testkit::Registration& check, CheckOutcome outcome,
                                     std::chrono::nanoseconds duration);

/// `passes`, its one case walked.
[[nodiscard]] ReportedCheck passed();

/// A failed assertion in the third of four cases, its message three lines long.
[[nodiscard]] ReportedCheck failed_assertion();

/// An error returned, with what the check wrote to standard error.
[[nodiscard]] ReportedCheck failed_with_error();

/// A worker that died on SIGABRT, with what the check wrote to standard output.
[[nodiscard]] ReportedCheck failed_on_signal();

/// One check of each outcome, a run stopped by -x and then interrupted by SIGTERM.
[[nodiscard]] FinishedRun mixed_run();

/// The report of `run` written by the reporter named `name`, which must exist.
[[nodiscard]] std::string report(std::string_view name, const FinishedRun& run);

}  // namespace vexa_harness::testing
