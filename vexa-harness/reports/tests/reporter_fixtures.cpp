/*
 * Builds the finished records that the reporter tests share and looks up the reporter that turns
 * them into text. The registrations at the top are what the records point to, `reported` assembles
 * a bare record, and the functions after it add case counts or captured output. `mixed_run`
 * strings them together into one run whose figures the tests repeat literally, so a changed value
 * here breaks their expected texts.
 */
#include "reporter_fixtures.hpp"

#include <catch2/catch.hpp>

#include <csignal>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

namespace vexa_harness::testing {

using namespace std::chrono_literals;

const vexa_testkit::Registration passes = registration("fixture::passes", 54);
const vexa_testkit::Registration fails_equality =
    registration("fixture::fails_equality_in_case", 27);
const vexa_testkit::Registration returns_error = registration("fixture::returns_error", 58);
const vexa_testkit::Registration aborts = registration("fixture::aborts", 62);
const vexa_testkit::Registration runs_long = registration("fixture::runs_long", 66);
const vexa_testkit::Registration never_starts = registration("fixture::never_starts", 70);

// Stores the address of `check`, not a copy, so the registration must outlive the record. A
// temporary must not be passed.
ReportedCheck reported(const vexa_testkit::Registration& check, CheckOutcome outcome,
                       std::chrono::nanoseconds duration) {
  ReportedCheck made{.registration = &check, .record = {}};
  made.record.outcome = std::move(outcome);
  made.record.duration = duration;
  return made;
}

ReportedCheck passed() {
  ReportedCheck check = reported(passes, Passed{}, 366us);
  check.record.cases = vexa_testkit::CasesExamined{.available = 1, .walked = 1};
  return check;
}

ReportedCheck failed_assertion() {
  ReportedCheck check = reported(fails_equality,
                                 Failed{.kind = FailureKind::Assertion,
                                        .message = std::string(equality_message),
                                        .context = {std::string(case_line)},
                                        .file = fixture_file,
                                        .line = 40},
                                 12300us);
  check.record.cases = vexa_testkit::CasesExamined{.available = 4, .walked = 3};
  return check;
}

ReportedCheck failed_with_error() {
  ReportedCheck check = reported(returns_error,
                                 Failed{.kind = FailureKind::Error,
                                        .message = std::string(wrapper_failure),
                                        .context = {},
                                        .file = fixture_file,
                                        .line = 58},
                                 1500ms);
  check.record.captured_error = "Error: binding has no slices\n";
  return check;
}

// A worker that died names no place: the check's own stands in.
ReportedCheck failed_on_signal() {
  ReportedCheck check = reported(aborts,
                                 Failed{.kind = FailureKind::Signal,
                                        .message = "the worker running the check died on SIGABRT",
                                        .context = {},
                                        .file = "",
                                        .line = 0},
                                 250ms);
  // Captured output sits beside the outcome in the record; the JUnit test finds it in `system-out`
  // and the XML test in `StdOut`.
  check.record.captured_output = "before the abort\n";
  return check;
}

FinishedRun mixed_run() {
  FinishedRun run;
  run.program = "vexa_harness_fixture";
  run.checks = {passed(),
                failed_assertion(),
                failed_with_error(),
                failed_on_signal(),
                reported(runs_long, Stopped{}, 2s),
                reported(never_starts, NotRun{}, 0ns)};
  // Shorter than the checks' durations added up, about 3.76 s, so a reporter that summed them
  // would not give the expected 3.250.
  run.elapsed = 3250ms;
  run.started = std::chrono::sys_days{std::chrono::year{2026} / 12 / 16} + 6h + 15min + 750ms;
  run.hostname = "buildhost";
  run.interrupted_by = SIGTERM;
  return run;
}

std::string report(std::string_view name, const FinishedRun& run) {
  const ReporterRow* const reporter = find_reporter(reporter_table(), std::string(name));
  // Ends the test on an unknown name before the null pointer is dereferenced below.
  REQUIRE(reporter != nullptr);
  return reporter->report(run);
}

}  // namespace vexa_harness::testing
