/*
 * Compares the whole text the "github" reporter returns: annotation lines first, then one line per
 * check and a closing total. Each table row pairs a function that builds a finished run with the
 * report expected of it, and the loop at the end passes the run to `report` and compares the two
 * strings in full. A change in spacing, order or escaping therefore fails the row it touches.
 */
#include <catch2/catch.hpp>

#include <csignal>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reporter_fixtures.hpp"

using namespace vexa_harness;
using namespace vexa_harness::testing;
using namespace std::chrono_literals;

namespace {

// A check whose name and file hold the characters that end a property, and
// whose failure holds every character the runner decodes.
const vexa_testkit::Registration odd = [] {
  // `registration` fills in the shared fixture path, so the file is replaced afterwards. The
  // object lives at namespace scope because `reported` keeps its address, which must stay valid
  // until the report is written.
  vexa_testkit::Registration made = registration("fixture::holds, a comma", 80);
  made.source.file = "odd,dir/odd:file.cpp";
  return made;
}();

ReportedCheck odd_failure() {
  return reported(odd,
                  Failed{.kind = FailureKind::Assertion,
                         .message = "100% of a, b:\r\nc failed",
                         .context = {"case 7: rows 3, columns 4",
                                     "replay: vexa-tests 'fixture::holds, a comma' --case 7"},
                         .file = "odd,dir/odd:file.cpp",
                         .line = 93},
                  1ms);
}

// Leaves the times, the host name and the interruption at their defaults; a row that needs an
// interruption sets it on the result.
FinishedRun run_of(std::vector<ReportedCheck> checks) {
  FinishedRun run;
  run.program = "vexa_harness_fixture";
  run.checks = std::move(checks);
  return run;
}

}  // namespace

TEST_CASE("the GitHub report annotates each failed or stopped check, then reads as a report",
          "[reporters]") {
  struct Case {
    const char* what;
    std::function<FinishedRun()> run;
    std::string_view expected;
  };
  // Escaping depends on where the text stands. In a property a colon becomes %3A and a comma %2C,
  // while the message keeps "a, b:" as written and encodes the percent sign and the line ends, so
  // "\r\n" turns into %0D%0A.
  const Case cases[] = {
      {"a passing run: no annotation", [] { return run_of({passed()}); },
       "PASSED     0.366 ms  fixture::passes\n"
       "Passed 1 test case with 1 assertion.\n"},
      {"every escape: in the properties, and in the message with its case and replay lines",
       [] { return run_of({odd_failure()}); },
       "::error file=odd%2Cdir/odd%3Afile.cpp,line=93,title=fixture%3A%3Aholds%2C a comma::"
       "100%25 of a, b:%0D%0Ac failed%0Acase 7: rows 3, columns 4%0A"
       "replay: vexa-tests 'fixture::holds, a comma' --case 7\n"
       "FAILED     1.000 ms  fixture::holds, a comma\n"
       "Failed 1 test case, failed 1 assertion.\n"},
      {"at the assertion's place when the failure names one, else at the check's",
       [] { return run_of({failed_assertion(), passed(), failed_on_signal()}); },
       "::error file=vexa-harness/process_tests/harness/fixture_checks.cpp,line=40,"
       "title=fixture%3A%3Afails_equality_in_case::assertion `left == right` failed%0A"
       "  left: (3, 16)%0A right: (3, 17)%0A"
       "case 2: rows 28, inner 24, columns 16, transpose_left true, transpose_right false\n"
       "::error "
       "file=vexa-harness/process_tests/harness/"
       "fixture_checks.cpp,line=62,title=fixture%3A%3Aaborts::"
       "the worker running the check died on SIGABRT\n"
       "FAILED    12.300 ms  fixture::fails_equality_in_case\n"
       "PASSED     0.366 ms  fixture::passes\n"
       "FAILED   250.000 ms  fixture::aborts\n"
       "Failed 2 test cases, failed 2 assertions.\n"},
      {"a stopped check at its own place, a check not run in its line alone, the interruption "
       "in the total",
       [] {
         FinishedRun run =
             run_of({reported(runs_long, Stopped{}, 2s), reported(never_starts, NotRun{}, 0ns)});
         // The signal shows up twice in the expected text: in the annotation of the stopped check
         // and in the total. The check that was not run gets no annotation.
         run.interrupted_by = SIGTERM;
         return run;
       },
       "::error "
       "file=vexa-harness/process_tests/harness/"
       "fixture_checks.cpp,line=66,title=fixture%3A%3Aruns_long::"
       "the run was interrupted by SIGTERM before the check ended\n"
       "STOPPED 2000.000 ms  fixture::runs_long\n"
       "SKIPPED    0.000 ms  fixture::never_starts\n"
       "Failed 0 test cases, failed 0 assertions, 1 stopped, 1 not run; the run was interrupted "
       "by SIGTERM.\n"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    CHECK(report("github", c.run()) == c.expected);
  }
}
