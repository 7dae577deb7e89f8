/*
 * Checks the text that `report("tap", ...)` gives for fixture runs. The first test compares a
 * whole report with a literal; the second reduces the same mixed run to one failure and searches
 * its report for a single escaped line.
 */
#include <catch2/catch.hpp>

#include <string>
#include <variant>

#include "reporter_fixtures.hpp"

using namespace vexa_harness;
using namespace vexa_harness::testing;

TEST_CASE("the TAP report is one test point per check, with a YAML block for each that failed",
          "[reporters]") {
  // The match is exact, so spacing and the final newline count. The plan `1..6` includes the check
  // that never started, reported as `ok` with a SKIP reason; the interrupted check has no `at:`
  // line.
  CHECK(report("tap", mixed_run()) == R"tap(TAP version 13
1..6
ok 1 - fixture::passes
not ok 2 - fixture::fails_equality_in_case
  ---
  message: "assertion `left == right` failed"
  lines:
    - "assertion `left == right` failed"
    - "  left: (3, 16)"
    - " right: (3, 17)"
    - "case 2: rows 28, inner 24, columns 16, transpose_left true, transpose_right false"
  severity: fail
  at: "vexa-harness/tests/fixture_checks.cpp:40"
  ...
not ok 3 - fixture::returns_error
  ---
  message: "the test returned a termination value with a non-zero status code (1) which indicates a failure"
  lines:
    - "the test returned a termination value with a non-zero status code (1) which indicates a failure"
  severity: fail
  at: "vexa-harness/tests/fixture_checks.cpp:58"
  ...
not ok 4 - fixture::aborts
  ---
  message: "the worker running the check died on SIGABRT"
  lines:
    - "the worker running the check died on SIGABRT"
  severity: fail
  at: "vexa-harness/tests/fixture_checks.cpp:62"
  ...
not ok 5 - fixture::runs_long
  ---
  message: "the run was interrupted by SIGTERM before the check ended"
  lines:
    - "the run was interrupted by SIGTERM before the check ended"
  severity: interrupted
  ...
ok 6 - fixture::never_starts # SKIP the run reached its allowed number of failures before the check started
Bail out! the run was interrupted by SIGTERM
)tap");
}

TEST_CASE("the TAP report quotes what YAML would read otherwise", "[reporters]") {
  FinishedRun run = mixed_run();
  run.checks = {failed_with_error()};
  run.interrupted_by.reset();
  // `std::get` throws `std::bad_variant_access` unless the fixture's outcome holds a `Failed`.
  std::get<Failed>(run.checks[0].record.outcome).message = R"(a "quoted" \ path)";
  CHECK(report("tap", run).find(R"(  message: "a \"quoted\" \\ path")") != std::string::npos);
}
