/*
 * Pins the console and compact reports to their exact text, spacing and blank lines included. One
 * test checks the single line that sums up a check, three compare whole reports of prepared runs,
 * and the last goes through the wording of the totals. The runs and checks come from the shared
 * fixtures, and the reports are asked for by reporter name. A change to the wording or layout of
 * either format has to be made here too.
 */
#include <catch2/catch.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "formats/formats.hpp"
#include "reporter_fixtures.hpp"

using namespace vexa_harness;
using namespace vexa_harness::testing;
using namespace std::chrono_literals;

// Calls the line formatter directly, without a report around it, so that outcome, duration and
// case count can each be varied alone.
TEST_CASE("a check line names the outcome, the time in milliseconds and the cases examined",
          "[reporters]") {
  struct Case {
    CheckOutcome outcome;
    std::chrono::nanoseconds duration;
    // Stands for the run's setting, while the next field belongs to the check's record; the count
    // is printed only when both are present.
    bool counts_cases;
    std::optional<std::uint32_t> walked;
    std::string_view line;
  };
  // The columns are fixed: the outcome is padded to 7 characters, then come a space and the time
  // right-aligned in 8 with three decimals. So "STOPPED   12.300" and "FAILED  1500.000" are both
  // 16 characters long, and the names line up. The last rows separate a count of 0, which is
  // printed as "0 cases examined", from a missing count, which prints nothing.
  const Case cases[] = {
      {Passed{}, 366us, false, std::nullopt, "PASSED     0.366 ms  fixture::passes"},
      {Failed{}, 1500ms, false, std::nullopt, "FAILED  1500.000 ms  fixture::passes"},
      {Stopped{}, 12300us, false, std::nullopt, "STOPPED   12.300 ms  fixture::passes"},
      {NotRun{}, 0ns, false, std::nullopt, "SKIPPED    0.000 ms  fixture::passes"},
      {Passed{}, 366us, true, 1, "PASSED     0.366 ms  fixture::passes  1 case examined"},
      {Passed{}, 366us, true, 2, "PASSED     0.366 ms  fixture::passes  2 cases examined"},
      {Failed{}, 366us, true, 0, "FAILED     0.366 ms  fixture::passes  0 cases examined"},
      // Counts only under --soak, and only for a check that has numbered cases.
      {Passed{}, 366us, false, 1024, "PASSED     0.366 ms  fixture::passes"},
      {Passed{}, 366us, true, std::nullopt, "PASSED     0.366 ms  fixture::passes"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.line);
    ReportedCheck check = reported(passes, c.outcome, c.duration);
    // Without a count the record's cases are left as the fixture made them. The number available
    // stays 2 throughout, even for 1024 walked, and does not show in the expected lines.
    if (c.walked)
      check.record.cases = vexa_testkit::CasesExamined{.available = 2, .walked = *c.walked};
    CHECK(check_line(check, c.counts_cases) == c.line);
  }
}

TEST_CASE("the console report of every outcome, interrupted", "[reporters]") {
  CHECK(report("console", mixed_run()) == R"(PASSED     0.366 ms  fixture::passes
-------------------------------------------------------------------------------
fixture::fails_equality_in_case
-------------------------------------------------------------------------------
vexa-harness/process_tests/harness/fixture_checks.cpp:27
...............................................................................

vexa-harness/process_tests/harness/fixture_checks.cpp:40: FAILED:
explicitly with message:
  assertion `left == right` failed
    left: (3, 16)
   right: (3, 17)
  case 2: rows 28, inner 24, columns 16, transpose_left true, transpose_right false

FAILED    12.300 ms  fixture::fails_equality_in_case
-------------------------------------------------------------------------------
fixture::returns_error
-------------------------------------------------------------------------------
vexa-harness/process_tests/harness/fixture_checks.cpp:58
...............................................................................

vexa-harness/process_tests/harness/fixture_checks.cpp:58: FAILED:
explicitly with message:
  the test returned a termination value with a non-zero status code (1) which indicates a failure

FAILED  1500.000 ms  fixture::returns_error
-------------------------------------------------------------------------------
fixture::aborts
-------------------------------------------------------------------------------
vexa-harness/process_tests/harness/fixture_checks.cpp:62
...............................................................................

vexa-harness/process_tests/harness/fixture_checks.cpp:62: FAILED:
explicitly with message:
  the worker running the check died on SIGABRT

FAILED   250.000 ms  fixture::aborts
-------------------------------------------------------------------------------
fixture::runs_long
-------------------------------------------------------------------------------
vexa-harness/process_tests/harness/fixture_checks.cpp:66
...............................................................................

  the run was interrupted by SIGTERM before the check ended

STOPPED 2000.000 ms  fixture::runs_long
SKIPPED    0.000 ms  fixture::never_starts
===============================================================================
the run was interrupted by SIGTERM
test cases: 6 | 1 passed | 3 failed | 1 stopped | 1 not run
assertions: 4 | 1 passed | 3 failed

)");
}

// The failures come first here, so the report opens with a rule instead of a check line. Showing
// durations adds a line in seconds just before each check line, rounded to three decimals: 12.3 ms
// reads 0.012 s and 0.366 ms reads 0.000 s. The second failure shows no case count although
// counting is on. Nothing was stopped or left out, so the totals have no such columns and no
// interruption line stands above them.
TEST_CASE("the console report with durations in seconds and the cases examined", "[reporters]") {
  FinishedRun run;
  run.program = "vexa_harness_fixture";
  run.checks = {failed_assertion(), failed_with_error(), passed()};
  run.show_durations = true;
  run.counts_cases = true;
  CHECK(report("console", run) ==
        R"(-------------------------------------------------------------------------------
fixture::fails_equality_in_case
-------------------------------------------------------------------------------
vexa-harness/process_tests/harness/fixture_checks.cpp:27
...............................................................................

vexa-harness/process_tests/harness/fixture_checks.cpp:40: FAILED:
explicitly with message:
  assertion `left == right` failed
    left: (3, 16)
   right: (3, 17)
  case 2: rows 28, inner 24, columns 16, transpose_left true, transpose_right false

0.012 s: fixture::fails_equality_in_case
FAILED    12.300 ms  fixture::fails_equality_in_case  3 cases examined
-------------------------------------------------------------------------------
fixture::returns_error
-------------------------------------------------------------------------------
vexa-harness/process_tests/harness/fixture_checks.cpp:58
...............................................................................

vexa-harness/process_tests/harness/fixture_checks.cpp:58: FAILED:
explicitly with message:
  the test returned a termination value with a non-zero status code (1) which indicates a failure

1.500 s: fixture::returns_error
FAILED  1500.000 ms  fixture::returns_error
0.000 s: fixture::passes
PASSED     0.366 ms  fixture::passes  1 case examined
===============================================================================
test cases: 3 | 1 passed | 2 failed
assertions: 3 | 1 passed | 2 failed

)");
}

// Takes the same run as the console test, so the two expectations can be compared. Here a
// failure's message and context form one quoted message that spans lines without added
// indentation, hence "with 1 message" above four lines of text. The stopped check and the one that
// never ran give their reasons next to the check's own place; the console report gives no reason
// for the latter. The detail comes before the check line, as it does there.
TEST_CASE("the compact report of every outcome, interrupted", "[reporters]") {
  CHECK(report("compact", mixed_run()) == R"(PASSED     0.366 ms  fixture::passes
vexa-harness/process_tests/harness/fixture_checks.cpp:40: failed: explicitly with 1 message: 'assertion `left == right` failed
  left: (3, 16)
 right: (3, 17)
case 2: rows 28, inner 24, columns 16, transpose_left true, transpose_right false'
FAILED    12.300 ms  fixture::fails_equality_in_case
vexa-harness/process_tests/harness/fixture_checks.cpp:58: failed: explicitly with 1 message: 'the test returned a termination value with a non-zero status code (1) which indicates a failure'
FAILED  1500.000 ms  fixture::returns_error
vexa-harness/process_tests/harness/fixture_checks.cpp:62: failed: explicitly with 1 message: 'the worker running the check died on SIGABRT'
FAILED   250.000 ms  fixture::aborts
vexa-harness/process_tests/harness/fixture_checks.cpp:66: stopped: the run was interrupted by SIGTERM before the check ended
STOPPED 2000.000 ms  fixture::runs_long
vexa-harness/process_tests/harness/fixture_checks.cpp:70: not run: the run reached its allowed number of failures before the check started
SKIPPED    0.000 ms  fixture::never_starts
the run was interrupted by SIGTERM
Failed 3 test cases, failed 3 assertions, 1 stopped, 1 not run.

)");
}

// The wording depends on the mix of outcomes as well as on the numbers. The compact report says
// "Passed 1", "Passed both 2" and "Passed all 3". Assertions are passed plus failed checks, so one
// passed, one failed and two not run make 4 test cases but 2 assertions. A stopped check rules out
// the "All tests passed" wording even with no failure, which gives "Failed 0 test cases". An empty
// run has a sentence of its own.
TEST_CASE("console and compact totals in Catch2's words, singular and plural", "[reporters]") {
  struct Case {
    std::vector<CheckOutcome> outcomes;
    std::string_view console;  ///< after the rule
    std::string_view compact;  ///< the last line
  };
  const Case cases[] = {
      {{Passed{}},
       "All tests passed (1 assertion in 1 test case)",
       "Passed 1 test case with 1 assertion."},
      {{Passed{}, Passed{}},
       "All tests passed (2 assertions in 2 test cases)",
       "Passed both 2 test cases with 2 assertions."},
      {{Passed{}, Passed{}, Passed{}},
       "All tests passed (3 assertions in 3 test cases)",
       "Passed all 3 test cases with 3 assertions."},
      {{Failed{}},
       "test cases: 1 | 0 passed | 1 failed\nassertions: 1 | 0 passed | 1 failed",
       "Failed 1 test case, failed 1 assertion."},
      {{Passed{}, Failed{}, Failed{}},
       "test cases: 3 | 1 passed | 2 failed\nassertions: 3 | 1 passed | 2 failed",
       "Failed 2 test cases, failed 2 assertions."},
      {{Passed{}, NotRun{}, Failed{}, NotRun{}},
       "test cases: 4 | 1 passed | 1 failed | 2 not run\nassertions: 2 | 1 passed | 1 failed",
       "Failed 1 test case, failed 1 assertion, 2 not run."},
      {{Stopped{}, Passed{}},
       "test cases: 2 | 1 passed | 0 failed | 1 stopped\nassertions: 1 | 1 passed | 0 failed",
       "Failed 0 test cases, failed 0 assertions, 1 stopped."},
      {{}, "No tests ran", "No tests ran."},
  };
  for (const Case& c : cases) {
    // The compact sentence differs in every row, so it identifies the row when a check fails.
    CAPTURE(c.compact);
    FinishedRun run;
    // The same check and duration serve for each outcome, because only the outcomes affect the
    // totals.
    for (const CheckOutcome& outcome : c.outcomes)
      run.checks.push_back(reported(passes, outcome, 1ms));
    // A leading newline lets a report that is all totals match as well.
    const std::string console = fmt::format("\n{}", report("console", run));
    // An empty run needs the added newline here: its compact report may begin with the totals, and
    // the comparison below expects a newline before them.
    const std::string compact = fmt::format("\n{}", report("compact", run));
    // Only the end is compared, so the lines of the single checks do not matter. The newline in
    // front makes the match start at the beginning of a line, and the rule must be exactly 79
    // characters wide. The two newlines at the end require the blank line that closes a report.
    CHECK(console.ends_with(fmt::format("\n{}\n{}\n\n", std::string(79, '='), c.console)));
    CHECK(compact.ends_with(fmt::format("\n{}\n\n", c.compact)));
  }
}
