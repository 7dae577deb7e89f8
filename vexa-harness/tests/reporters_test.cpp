/*
 * Pins the text that the console, compact, junit, xml and tap reporters give for runs built by
 * hand. Small builders make one ReportedCheck per outcome, mixed_run gathers them into a
 * FinishedRun, and report finds a reporter by name and calls it. The plain-text formats are
 * compared as strings, down to spaces and the closing blank line. The two XML formats are parsed
 * with pugixml and queried, so attribute and element order count but indentation does not. Times,
 * host name and signal are fixed in mixed_run, which keeps its expected texts independent of the
 * machine.
 */
#include <catch2/catch.hpp>

#include <csignal>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "reports/reporter.hpp"

using namespace vexa_harness;
using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {

// The expected reports below spell this path out again inside raw strings, so a change here has to
// be made there too.
constexpr const char* fixture_file = "vexa-harness/tests/fixture_checks.cpp";

// Sets the name, file and start line and leaves the other fields at their defaults. The line is
// what a report gives as the check's own place, for instance under the console heading.
constexpr vexa_testkit::Registration registration(std::string_view name, std::uint32_t line) {
  vexa_testkit::Registration made;
  made.name = name;
  made.source.file = fixture_file;
  made.source.start_line = line;
  return made;
}

// A ReportedCheck keeps a pointer to its registration, so these live at namespace scope and
// outlast every run built from them. The line numbers are plain input that comes back in the
// reports: 54 here is line=54 in the XML report.
const vexa_testkit::Registration passes = registration("fixture::passes", 54);
const vexa_testkit::Registration fails_equality =
    registration("fixture::fails_equality_in_case", 27);
const vexa_testkit::Registration returns_error = registration("fixture::returns_error", 58);
const vexa_testkit::Registration aborts = registration("fixture::aborts", 62);
const vexa_testkit::Registration runs_long = registration("fixture::runs_long", 66);
const vexa_testkit::Registration never_starts = registration("fixture::never_starts", 70);

// The lines start with none, two and one space to prove that inner indentation survives. The
// console puts two more spaces before each line, so "  left" is expected with four and " right"
// with three.
constexpr std::string_view equality_message =
    "assertion `left == right` failed\n  left: (3, 16)\n right: (3, 17)";
// Goes into the failure's context rather than its message. The reports show it as one more line
// after the message, but JUnit's message attribute leaves it out.
constexpr std::string_view case_line =
    "case 2: rows 28, inner 24, columns 16, transpose_left true, transpose_right false";
// A message of one line, so JUnit's message attribute is expected to hold it whole, unlike the
// assertion message above, of which it holds the first line.
constexpr std::string_view wrapper_failure =
    "the test returned a termination value with a non-zero status code (1) which indicates a "
    "failure";

// Keeps the address of the check, not a copy, so the argument must outlive the result; a temporary
// would compile and leave a dangling pointer. Cases and captured streams stay at their defaults
// for the caller to fill in.
ReportedCheck reported(const vexa_testkit::Registration& check, CheckOutcome outcome,
                       std::chrono::nanoseconds duration) {
  ReportedCheck made{.registration = &check, .record = {}};
  made.record.outcome = std::move(outcome);
  made.record.duration = duration;
  return made;
}

// At 366us the duration is below a millisecond, which shows how each format rounds: 0.366 ms on a
// check line, 0.000 seconds in JUnit and 0.000366 in XML.
ReportedCheck passed() {
  ReportedCheck check = reported(passes, Passed{}, 366us);
  check.record.cases = vexa_testkit::CasesExamined{.available = 1, .walked = 1};
  return check;
}

// A failed assertion in the third of four cases, its message three lines long.
ReportedCheck failed_assertion() {
  // 12300us is 12.3 ms and tests rounding to three decimals of a second: 0.012 in JUnit and in the
  // console's duration line, while the XML report keeps 0.0123.
  ReportedCheck check = reported(fails_equality,
                                 Failed{.kind = FailureKind::Assertion,
                                        .message = std::string(equality_message),
                                        .context = {std::string(case_line)},
                                        .file = fixture_file,
                                        .line = 40},
                                 12300us);
  // The failing case counts as walked. Cases are numbered from 0, so a failure in case 2 means
  // that 0, 1 and 2 were examined: three of the four.
  check.record.cases = vexa_testkit::CasesExamined{.available = 4, .walked = 3};
  return check;
}

// Fails on the line where the check is registered and records no cases, so its check line ends
// after the name even in a run that counts cases.
ReportedCheck failed_with_error() {
  ReportedCheck check = reported(returns_error,
                                 Failed{.kind = FailureKind::Error,
                                        .message = std::string(wrapper_failure),
                                        .context = {},
                                        .file = fixture_file,
                                        .line = 58},
                                 1500ms);
  // Expected back as system-err in JUnit and StdErr in XML. The console, compact and TAP texts
  // below do not contain it.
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
  // Filled on the other stream than in failed_with_error, so swapped streams would be noticed:
  // this text must arrive as system-out or StdOut.
  check.record.captured_output = "before the abort\n";
  return check;
}

// One check of each outcome, a run stopped by -x and then interrupted.
FinishedRun mixed_run() {
  FinishedRun run;
  run.program = "vexa_harness_fixture";
  // The reports keep this order, and TAP numbers its points from it, 1 to 6. Moving an entry
  // changes the expected text of each test that uses the whole run.
  run.checks = {passed(),
                failed_assertion(),
                failed_with_error(),
                failed_on_signal(),
                reported(runs_long, Stopped{}, 2s),
                reported(never_starts, NotRun{}, 0ns)};
  // Deliberately not the sum of the durations above, which is about 3.763 s. A suite time of 3.250
  // in JUnit therefore proves that the elapsed time is reported and not a total.
  run.elapsed = 3250ms;
  // The 750 ms beyond the full second must be cut off, not rounded: JUnit's timestamp is expected
  // to end in 06:15:00Z, where rounding would give 06:15:01Z.
  run.started = std::chrono::sys_days{std::chrono::year{2026} / 12 / 16} + 6h + 15min + 750ms;
  run.hostname = "buildhost";
  // Set together with a check that never started. The two are reported apart: the stopped check
  // names the signal, while the one not run gives the failure limit as its reason.
  run.interrupted_by = SIGTERM;
  return run;
}

// Goes through the same lookup by name that the last test checks against the table, so a renamed
// reporter fails here with a clear assertion.
std::string report(std::string_view name, const FinishedRun& run) {
  const ReporterRow* const reporter = find_reporter(std::string(name));
  // REQUIRE ends the test case when the name is unknown, which keeps the null pointer from being
  // dereferenced on the next line.
  REQUIRE(reporter != nullptr);
  return reporter->report(run);
}

// The report read back, its XML declaration kept.
pugi::xml_document parsed(const std::string& text) {
  pugi::xml_document document;
  // load_buffer works on its own copy, so the document stays usable after the temporary string
  // that callers pass is gone. Without parse_declaration pugixml drops the XML declaration, and
  // the tests that look at the first child would find the root element instead.
  const pugi::xml_parse_result result =
      document.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_declaration);
  // Attaches the whole report to a failure of the assertion below, since a parse error alone would
  // not show what was written.
  INFO(text);
  REQUIRE(result);
  return document;
}

// A relative path starts at the given node and a leading slash at the document root. The nodes are
// handles into the document, which must stay alive while they are used. An attribute match would
// give an empty node here, so pass paths that select elements.
std::vector<pugi::xml_node> elements(const pugi::xml_node& node, const char* xpath) {
  std::vector<pugi::xml_node> found;
  for (const pugi::xpath_node& match : node.select_nodes(xpath)) found.push_back(match.node());
  return found;
}

// The string value of an XPath expression.
std::string evaluated(const pugi::xml_node& node, const char* xpath) {
  // string() of a path takes the first match in document order and gives an empty string when
  // nothing matches, so a missing element shows up as a failed comparison and not as an error.
  return pugi::xpath_query(xpath).evaluate_string(node);
}

// The names of an element's children, in order: "Failure OverallResult".
std::string child_names(const pugi::xml_node& element) {
  std::string names;
  // children() also walks text nodes, which have no name and would add at most a space, so this
  // suits elements that hold other elements and no text of their own.
  for (const pugi::xml_node& child : element.children()) {
    if (!names.empty()) names += ' ';
    names += child.name();
  }
  return names;
}

// Each element's attributes, "name=value" joined by spaces, in order.
std::string attributes(const pugi::xml_node& element) {
  std::string text;
  // Values arrive with their entities decoded and are not quoted, so one with spaces runs on: the
  // error of a stopped check reads "message=interrupted by SIGTERM type=interrupted".
  for (const pugi::xml_attribute& attribute : element.attributes()) {
    if (!text.empty()) text += ' ';
    text += attribute.name();
    text += '=';
    text += attribute.value();
  }
  return text;
}

}  // namespace

// Calls check_line directly, without a reporter. The outcome takes seven columns from the left and
// the number eight from the right with a space between them, so PASSED and 0.366 are five spaces
// apart but STOPPED and 12.300 only three.
TEST_CASE("a check line names the outcome, the time in milliseconds and the cases examined",
          "[reporters]") {
  struct Case {
    CheckOutcome outcome;
    std::chrono::nanoseconds duration;
    bool counts_cases;
    // When this is empty the record's cases are left unset, which is how a check without numbered
    // cases looks.
    std::optional<std::uint32_t> walked;
    std::string_view line;
  };
  // The count needs both counts_cases and recorded cases; with either one missing the line ends
  // after the name. One case takes the singular, while 0 and 2 take the plural.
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
    // The rows share one assertion, so the expected line is captured to tell which row failed.
    CAPTURE(c.line);
    ReportedCheck check = reported(passes, c.outcome, c.duration);
    // Available stays 2 while walked varies, which shows that the line prints the walked number: 0
    // walked of 2 is "0 cases examined".
    if (c.walked)
      check.record.cases = vexa_testkit::CasesExamined{.available = 2, .walked = *c.walked};
    CHECK(check_line(check, c.counts_cases) == c.line);
  }
}

// A check that failed or was stopped gets a headed block before its check line; one that passed or
// never started gets the line alone. Stopped and not-run checks count as test cases but not as
// assertions, hence 6 test cases and 4 assertions.
TEST_CASE("the console report of every outcome, interrupted", "[reporters]") {
  // The raw string begins right after its parenthesis and closes with an empty line, so a stray
  // newline at the start or a missing blank line at the end fails too. The rules are 79 characters
  // wide.
  CHECK(report("console", mixed_run()) == R"(PASSED     0.366 ms  fixture::passes
-------------------------------------------------------------------------------
fixture::fails_equality_in_case
-------------------------------------------------------------------------------
vexa-harness/tests/fixture_checks.cpp:27
...............................................................................

vexa-harness/tests/fixture_checks.cpp:40: FAILED:
explicitly with message:
  assertion `left == right` failed
    left: (3, 16)
   right: (3, 17)
  case 2: rows 28, inner 24, columns 16, transpose_left true, transpose_right false

FAILED    12.300 ms  fixture::fails_equality_in_case
-------------------------------------------------------------------------------
fixture::returns_error
-------------------------------------------------------------------------------
vexa-harness/tests/fixture_checks.cpp:58
...............................................................................

vexa-harness/tests/fixture_checks.cpp:58: FAILED:
explicitly with message:
  the test returned a termination value with a non-zero status code (1) which indicates a failure

FAILED  1500.000 ms  fixture::returns_error
-------------------------------------------------------------------------------
fixture::aborts
-------------------------------------------------------------------------------
vexa-harness/tests/fixture_checks.cpp:62
...............................................................................

vexa-harness/tests/fixture_checks.cpp:62: FAILED:
explicitly with message:
  the worker running the check died on SIGABRT

FAILED   250.000 ms  fixture::aborts
-------------------------------------------------------------------------------
fixture::runs_long
-------------------------------------------------------------------------------
vexa-harness/tests/fixture_checks.cpp:66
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

// Leaves the start time, host name and signal unset. Without a signal there is no interruption
// line above the totals, and outcomes with a count of zero, stopped and not run, are left out of
// them.
TEST_CASE("the console report with durations in seconds and the cases examined", "[reporters]") {
  FinishedRun run;
  run.program = "vexa_harness_fixture";
  run.checks = {failed_assertion(), failed_with_error(), passed()};
  // Adds a line in seconds before the check line, both for passed and for failed checks: 366us
  // becomes "0.000 s: fixture::passes".
  run.show_durations = true;
  // Adds "3 cases examined" to the failed assertion and "1 case examined" to the passed check, but
  // nothing to fixture::returns_error, which recorded no cases.
  run.counts_cases = true;
  // With a failed check first the report has to open on the heading's rule, with no blank line
  // before it.
  CHECK(report("console", run) ==
        R"(-------------------------------------------------------------------------------
fixture::fails_equality_in_case
-------------------------------------------------------------------------------
vexa-harness/tests/fixture_checks.cpp:27
...............................................................................

vexa-harness/tests/fixture_checks.cpp:40: FAILED:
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
vexa-harness/tests/fixture_checks.cpp:58
...............................................................................

vexa-harness/tests/fixture_checks.cpp:58: FAILED:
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

// Here the message and its context share one pair of quotes and count as 1 message, and their
// lines are not indented. A check that never started gets its reason on a line of its own, which
// the console report omits, and the last line gives no number of passed checks.
TEST_CASE("the compact report of every outcome, interrupted", "[reporters]") {
  CHECK(report("compact", mixed_run()) == R"(PASSED     0.366 ms  fixture::passes
vexa-harness/tests/fixture_checks.cpp:40: failed: explicitly with 1 message: 'assertion `left == right` failed
  left: (3, 16)
 right: (3, 17)
case 2: rows 28, inner 24, columns 16, transpose_left true, transpose_right false'
FAILED    12.300 ms  fixture::fails_equality_in_case
vexa-harness/tests/fixture_checks.cpp:58: failed: explicitly with 1 message: 'the test returned a termination value with a non-zero status code (1) which indicates a failure'
FAILED  1500.000 ms  fixture::returns_error
vexa-harness/tests/fixture_checks.cpp:62: failed: explicitly with 1 message: 'the worker running the check died on SIGABRT'
FAILED   250.000 ms  fixture::aborts
vexa-harness/tests/fixture_checks.cpp:66: stopped: the run was interrupted by SIGTERM before the check ended
STOPPED 2000.000 ms  fixture::runs_long
vexa-harness/tests/fixture_checks.cpp:70: not run: the run reached its allowed number of failures before the check started
SKIPPED    0.000 ms  fixture::never_starts
the run was interrupted by SIGTERM
Failed 3 test cases, failed 3 assertions, 1 stopped, 1 not run.

)");
}

TEST_CASE("console and compact totals in Catch2's words, singular and plural", "[reporters]") {
  struct Case {
    // The same registration stands for every entry, since the totals depend on the outcomes alone.
    std::vector<CheckOutcome> outcomes;
    std::string_view console;  ///< after the rule
    std::string_view compact;  ///< the last line
  };
  // Compact wording says "both" for two passed checks and "all" from three on. A stopped check
  // rules out the "passed" sentence even when nothing failed, so one stopped and one passed give
  // "0 failed | 1 stopped". Checks not run count as test cases only: four outcomes with two NotRun
  // make 2 assertions.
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
    CAPTURE(c.compact);
    // Built afresh for each row, so no checks carry over from the row before.
    FinishedRun run;
    for (const CheckOutcome& outcome : c.outcomes)
      run.checks.push_back(reported(passes, outcome, 1ms));
    // A leading newline lets a report that is all totals match as well.
    const std::string console = "\n" + report("console", run);
    const std::string compact = "\n" + report("compact", run);
    // The pattern starts with a newline, so the rule has to begin a line, and the totals must
    // follow it directly and end in exactly the expected blank line.
    CHECK(console.ends_with(fmt::format("\n{}\n{}\n\n", std::string(79, '='), c.console)));
    // Anchored at a line start as well: extra words before "Failed 1 test case" on the same line
    // would not match.
    CHECK(compact.ends_with(fmt::format("\n{}\n\n", c.compact)));
  }
}

// Sends one stopped check through four reporters with different signals. Console, compact and XML
// share the sentence about the check, while JUnit has a shorter form of its own.
TEST_CASE("an interruption is named by its signal wherever it is reported", "[reporters]") {
  struct Case {
    std::optional<int> signal;
    // Carries its own newline so that the empty value stands for no line at all, not for a blank
    // one.
    std::string_view interruption;  ///< the line after the console's rule
    std::string_view stopped;
    std::string_view junit_message;
  };
  // In the last row the run has a stopped check but no signal. The line about the run then
  // disappears, while the check is still reported as interrupted, without a name.
  const Case cases[] = {
      {SIGINT, "the run was interrupted by SIGINT\n",
       "the run was interrupted by SIGINT before the check ended", "interrupted by SIGINT"},
      {SIGHUP, "the run was interrupted by SIGHUP\n",
       "the run was interrupted by SIGHUP before the check ended", "interrupted by SIGHUP"},
      // A real-time signal has no name of its own.
      {40, "the run was interrupted by signal 40\n",
       "the run was interrupted by signal 40 before the check ended", "interrupted by signal 40"},
      {std::nullopt, "", "the run was interrupted before the check ended", "interrupted"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.stopped);
    FinishedRun run;
    run.checks = {reported(runs_long, Stopped{}, 2s)};
    run.interrupted_by = c.signal;
    // The first pattern pins the indented sentence between blank lines. The second pins what
    // stands between the rule and the totals, so with no signal "test cases:" must follow the rule
    // at once.
    CHECK_THAT(report("console", run),
               Catch::Contains(fmt::format("\n\n  {}\n\nSTOPPED", c.stopped)) &&
                   Catch::Contains(
                       fmt::format("{}\n{}test cases:", std::string(79, '='), c.interruption)));
    // The compact report of one check is short enough to compare whole, which also shows that
    // nothing else is printed.
    CHECK_THAT(
        report("compact", run),
        Catch::Equals(fmt::format("vexa-harness/tests/fixture_checks.cpp:66: stopped: {}\n"
                                  "STOPPED 2000.000 ms  fixture::runs_long\n"
                                  "{}Failed 0 test cases, failed 0 assertions, 1 stopped.\n\n",
                                  c.stopped, c.interruption)));
    const pugi::xml_document junit = parsed(report("junit", run));
    // JUnit has no element for a stopped check here, so it is expected as an error, not as a
    // failure.
    CHECK(evaluated(junit, "string(//testcase/error/@message)") == c.junit_message);
    const pugi::xml_document xml = parsed(report("xml", run));
    CHECK(evaluated(xml, "string(//TestCase/Stopped)") == c.stopped);
  }
}

TEST_CASE("the JUnit report of every outcome", "[reporters]") {
  const pugi::xml_document document = parsed(report("junit", mixed_run()));
  const pugi::xml_node declaration = document.first_child();
  // Holds only because parsed asks pugixml to keep the declaration as a node.
  CHECK(declaration.type() == pugi::node_declaration);
  CHECK(std::string_view(declaration.attribute("encoding").value()) == "UTF-8");

  const std::vector<pugi::xml_node> suites = elements(document, "/testsuites/testsuite");
  // Must stop the test when it fails, because front() on an empty vector is undefined.
  REQUIRE(suites.size() == 1);
  const pugi::xml_node suite = suites.front();
  // The four results are counted apart: the stopped check is the one error, the three failed
  // checks are failures and the check not run is skipped. With the passed one that makes the 6
  // tests.
  CHECK(attributes(suite) ==
        "name=vexa_harness_fixture errors=1 failures=3 tests=6 skipped=1 hostname=buildhost "
        "time=3.250 timestamp=2026-12-16T06:15:00Z");

  // Each check once, in run order, with its own time in seconds and what it holds.
  std::vector<std::string> testcases;
  for (const pugi::xml_node& testcase : elements(suite, "testcase")) {
    // Joins attributes and child names into one string per check, so a single comparison covers
    // order, number and content. A passed check has no children and ends in a bare " | ".
    testcases.push_back(attributes(testcase) + " | " + child_names(testcase));
  }
  // Ends in a space because the attributes that follow are appended directly.
  const std::string classname = "classname=vexa_harness_fixture.global ";
  CHECK(testcases ==
        std::vector<std::string>{
            classname + "name=fixture::passes time=0.000 status=run | ",
            classname + "name=fixture::fails_equality_in_case time=0.012 status=run | failure",
            classname + "name=fixture::returns_error time=1.500 status=run | failure system-err",
            classname + "name=fixture::aborts time=0.250 status=run | failure system-out",
            classname + "name=fixture::runs_long time=2.000 status=run | error",
            classname + "name=fixture::never_starts time=0.000 status=run | skipped",
        });

  struct Expected {
    // The texts are views. Two of them point into equality_text and error_text, which therefore
    // have to be declared before the table and outlive it.
    std::string_view check, type, message, text;
  };
  // The element's text holds the full message, then the context, then the place, under a FAILED
  // heading. The message attribute of the same failure holds just "assertion `left == right`
  // failed".
  const std::string equality_text =
      fmt::format("FAILED:\n{}\n{}\nat vexa-harness/tests/fixture_checks.cpp:40\n",
                  equality_message, case_line);
  const std::string error_text =
      fmt::format("FAILED:\n{}\nat vexa-harness/tests/fixture_checks.cpp:58\n", wrapper_failure);
  const Expected failures[] = {
      {"fixture::fails_equality_in_case", "assertion", "assertion `left == right` failed",
       equality_text},
      {"fixture::returns_error", "error", wrapper_failure, error_text},
      {"fixture::aborts", "signal", "the worker running the check died on SIGABRT",
       "FAILED:\nthe worker running the check died on SIGABRT\n"
       "at vexa-harness/tests/fixture_checks.cpp:62\n"},
  };
  for (const Expected& e : failures) {
    CAPTURE(e.check);
    // pugixml needs a terminated string, which a string_view does not promise, hence the copy; it
    // lives until the end of the statement. If the check is missing, the lookups give empty nodes
    // and the comparisons fail without a crash.
    const pugi::xml_node failure =
        suite.find_child_by_attribute("testcase", "name", std::string(e.check).c_str())
            .child("failure");
    CHECK(std::string_view(failure.attribute("type").value()) == e.type);
    CHECK(std::string_view(failure.attribute("message").value()) == e.message);
    CHECK(std::string_view(failure.text().get()) == e.text);
  }
  // A missing testcase or element comes back as an empty node with no text and no attributes, so
  // the checks below fail cleanly.
  const auto child = [&](const char* check, const char* element) {
    return suite.find_child_by_attribute("testcase", "name", check).child(element);
  };
  CHECK(std::string_view(child("fixture::returns_error", "system-err").text().get()) ==
        "Error: binding has no slices\n");
  CHECK(std::string_view(child("fixture::aborts", "system-out").text().get()) ==
        "before the abort\n");
  CHECK(attributes(child("fixture::runs_long", "error")) ==
        "message=interrupted by SIGTERM type=interrupted");
  // The reason is the one the TAP report gives after SKIP, here with "not run: " in front.
  CHECK(attributes(child("fixture::never_starts", "skipped")) ==
        "message=not run: the run reached its allowed number of failures before the check "
        "started");
}

TEST_CASE("the XML report of every outcome", "[reporters]") {
  // Kept in a local variable because the nodes taken below are handles into it.
  const pugi::xml_document document = parsed(report("xml", mixed_run()));
  CHECK(document.first_child().type() == pugi::node_declaration);
  const pugi::xml_node root = document.child("Catch");
  CHECK(attributes(root) == "name=vexa_harness_fixture");
  const pugi::xml_node group = root.child("Group");
  CHECK(attributes(group) == "name=vexa_harness_fixture");

  // Each check once, in run order, where it is defined, with what it holds and
  // its own duration in seconds.
  std::vector<std::string> testcases;
  for (const pugi::xml_node& testcase : elements(group, "TestCase")) {
    // Three parts per check: its own attributes, the names of its children and the attributes of
    // its OverallResult, which holds the duration.
    testcases.push_back(attributes(testcase) + " | " + child_names(testcase) + " | " +
                        attributes(testcase.child("OverallResult")));
  }
  // Starts with a space, as it follows the name attribute directly.
  const std::string file = " filename=vexa-harness/tests/fixture_checks.cpp";
  // Durations are in seconds without padding or rounding to milliseconds: 366us is 0.000366 and 2s
  // is plain 2. Stopped and not-run checks also say success=false; the element before
  // OverallResult tells them from a failure.
  CHECK(testcases ==
        std::vector<std::string>{
            "name=fixture::passes" + file +
                " line=54 | OverallResult | success=true durationInSeconds=0.000366",
            "name=fixture::fails_equality_in_case" + file +
                " line=27 | Failure OverallResult | success=false durationInSeconds=0.0123",
            "name=fixture::returns_error" + file +
                " line=58 | Failure OverallResult | success=false durationInSeconds=1.5",
            "name=fixture::aborts" + file +
                " line=62 | Failure OverallResult | success=false durationInSeconds=0.25",
            "name=fixture::runs_long" + file +
                " line=66 | Stopped OverallResult | success=false durationInSeconds=2",
            "name=fixture::never_starts" + file +
                " line=70 | NotRun OverallResult | success=false durationInSeconds=0",
        });

  const auto testcase = [&](const char* check) {
    return group.find_child_by_attribute("TestCase", "name", check);
  };
  const pugi::xml_node equality = testcase("fixture::fails_equality_in_case").child("Failure");
  CHECK(attributes(equality) == "filename=vexa-harness/tests/fixture_checks.cpp line=40");
  // Message and context joined by a newline, with no heading and no place in the text, since the
  // place is in the attributes.
  CHECK(std::string_view(equality.text().get()) ==
        fmt::format("{}\n{}", equality_message, case_line));
  const pugi::xml_node signal = testcase("fixture::aborts").child("Failure");
  CHECK(attributes(signal) == "filename=vexa-harness/tests/fixture_checks.cpp line=62");
  CHECK(std::string_view(signal.text().get()) == "the worker running the check died on SIGABRT");

  const pugi::xml_node error_result = testcase("fixture::returns_error").child("OverallResult");
  // Captured streams belong inside OverallResult, not beside Failure. The exact match also shows
  // that no empty StdOut is written when nothing was captured there.
  CHECK(child_names(error_result) == "StdErr");
  CHECK(std::string_view(error_result.child("StdErr").text().get()) ==
        "Error: binding has no slices\n");
  const pugi::xml_node abort_result = testcase("fixture::aborts").child("OverallResult");
  CHECK(child_names(abort_result) == "StdOut");
  CHECK(std::string_view(abort_result.child("StdOut").text().get()) == "before the abort\n");

  const pugi::xml_node stopped = testcase("fixture::runs_long").child("Stopped");
  // The signal is given twice, as an attribute that tools can read and within the sentence in the
  // text.
  CHECK(attributes(stopped) == "signal=SIGTERM");
  CHECK(std::string_view(stopped.text().get()) ==
        "the run was interrupted by SIGTERM before the check ended");
  CHECK(std::string_view(testcase("fixture::never_starts").child("NotRun").text().get()) ==
        "the run reached its allowed number of failures before the check started");

  // A passed check is one passed assertion, a failed check one failed assertion.
  for (const pugi::xml_node& totals : {group, root}) {
    CAPTURE(totals.name());
    // Only the end is compared because the elements before the totals differ: test cases in the
    // group, the group itself in the root.
    CHECK(child_names(totals).ends_with("OverallResults OverallResultsCases"));
    // There is a single group, so both levels must show the same numbers. The stopped and the
    // not-run check appear in neither successes nor failures, and this element has no attribute
    // for them.
    CHECK(attributes(totals.child("OverallResults")) ==
          "successes=1 failures=3 expectedFailures=0");
    CHECK(attributes(totals.child("OverallResultsCases")) ==
          "successes=1 failures=3 expectedFailures=0 stopped=1 notRun=1");
  }
}

TEST_CASE("XML reports carry markup characters and stray bytes through intact", "[reporters]") {
  // The name holds <, & and double quotes, which an XML writer has to escape inside an attribute
  // value.
  static const vexa_testkit::Registration odd = registration("fixture::compares<&\"quoted\">", 80);
  FinishedRun run;
  // Both formats write the program name into attributes, so it carries markup characters as well.
  run.program = "vexa<harness>";
  ReportedCheck check = reported(odd,
                                 Failed{.kind = FailureKind::Exception,
                                        .message = "a < b && c > \"d\"",
                                        .context = {},
                                        .file = fixture_file,
                                        .line = 81},
                                 1ms);
  // Colour codes, a NUL, bytes that are not UTF-8 (a stray byte, an overlong
  // form, an encoded surrogate, a cut-off sequence) cannot stand in XML 1.0;
  // valid UTF-8 of two and four bytes can.
  check.record.captured_error =
      "\x1b[31mred\x1b[0m \xc2\xb5s \xf0\x9f\x98\x80 \xff\0 \xe0\x80\xaf \xed\xa0\x80 \xe2\x82\n"s;
  // The s suffix on the text above matters: it makes a string of the literal's full length, where
  // a plain pointer would end at the NUL and lose the sequences after it.
  run.checks = {check};
  // Each byte that cannot stand becomes a backslash, an x and two capital hex digits. A bad
  // sequence is written byte by byte, so the overlong form turns into three escapes, while the two
  // valid characters and the newline pass unchanged.
  const std::string_view shown_error =
      "\\x1B[31mred\\x1B[0m \xc2\xb5s \xf0\x9f\x98\x80 \\xFF\\x00 \\xE0\\x80\\xAF \\xED\\xA0\\x80 "
      "\\xE2\\x82\n";

  struct Case {
    std::string_view kind;
    // These are XPath expressions to evaluate, not expected texts; the two formats keep the same
    // facts in different places.
    const char *name, *failure, *error;
  };
  const Case cases[] = {
      {"junit", "string(//testcase/@name)", "string(//failure/@message)",
       "string(//testcase/system-err)"},
      {"xml", "string(//TestCase/@name)", "string(//Failure)", "string(//OverallResult/StdErr)"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    const pugi::xml_document document = parsed(report(c.kind, run));
    // The parser turns entities back into characters, so equality with the original name proves
    // that it was escaped once, not twice.
    CHECK(evaluated(document, c.name) == "fixture::compares<&\"quoted\">");
    CHECK(evaluated(document, c.failure) == "a < b && c > \"d\"");
    // The hex escapes are ordinary text to the parser and stay as written.
    CHECK(evaluated(document, c.error) == shown_error);
  }
}

// The message field holds the first line and the lines field everything, context included, quoted
// so that leading spaces survive. A stopped check is "not ok" with severity interrupted and no
// place, a check not run is "ok" with SKIP, and the signal ends the report as a bail-out.
TEST_CASE("the TAP report is one test point per check, with a YAML block for each that failed",
          "[reporters]") {
  // The tap delimiter is needed because quoted lines such as "  left: (3, 16)" contain a closing
  // parenthesis followed by a quote, which would end a plain raw string.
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
  // Clears the signal that mixed_run sets, leaving an uninterrupted run with one failed check.
  run.interrupted_by.reset();
  // std::get throws if the outcome is not a Failed, so this relies on failed_with_error above.
  std::get<Failed>(run.checks[0].record.outcome).message = R"(a "quoted" \ path)";
  // Inside YAML double quotes a quote becomes \" and a backslash becomes \\. Searching for the one
  // line leaves the rest of the format to the test before.
  CHECK(report("tap", run).find(R"(  message: "a \"quoted\" \\ path")") != std::string::npos);
}

TEST_CASE("every reporter in the table is listed, named by -r and writes a report", "[reporters]") {
  const std::string listing = reporters_listing();
  CHECK(listing.starts_with("Available reporters:\n"));
  // Without a name the first row is the default, so the order of the table has a meaning.
  CHECK(find_reporter(std::nullopt) == &reporter_table().front());
  // An unknown name gives a null pointer and not the default; the REQUIRE in report depends on
  // that.
  CHECK(find_reporter(std::string("no such reporter")) == nullptr);
  // Walks the table itself, so a reporter added there is covered without a change here.
  for (const ReporterRow& row : reporter_table()) {
    CAPTURE(row.name);
    // Two spaces on both sides keep a name from matching inside a longer word or a description.
    CHECK(listing.find(fmt::format("  {}  ", row.name)) != std::string::npos);
    CHECK(listing.find(row.description) != std::string::npos);
    // Compares addresses: the lookup must return the row in the table, not a copy or another row.
    CHECK(find_reporter(std::string(row.name)) == &row);
    // Each format has to mention a check that never started, so a reporter that leaves such checks
    // out fails here.
    CHECK(row.report(mixed_run()).find("fixture::never_starts") != std::string::npos);
  }
}
