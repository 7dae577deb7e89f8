/*
 * Reads the "xml" report of `mixed_run` back and walks it from the root through the group to the
 * test cases, then to the totals. The test cases are first flattened into strings and compared as
 * a list; afterwards single elements are opened for their text and attributes. Two levels, group
 * and root, carry the same totals, so the closing loop runs the same comparisons on both.
 */
#include <catch2/catch.hpp>

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "reporter_fixtures.hpp"
#include "xml_report_reading.hpp"

using namespace vexa_harness;
using namespace vexa_harness::testing;

TEST_CASE("the XML report of every outcome", "[reporters]") {
  const pugi::xml_document document = parsed(report("xml", mixed_run()));
  CHECK(document.first_child().type() == pugi::node_declaration);
  const pugi::xml_node root = document.child("Catch");
  // The program name is expected on the root and on the group alike.
  CHECK(attributes(root) == "name=vexa_harness_fixture");
  const pugi::xml_node group = root.child("Group");
  CHECK(attributes(group) == "name=vexa_harness_fixture");

  // Each check once, in run order, where it is defined, with what it holds and
  // its own duration in seconds.
  std::vector<std::string> testcases;
  // The relative path picks direct children of the group. Each string joins the case's attributes,
  // its child names and the attributes of its result, so order and content are compared at once.
  for (const pugi::xml_node& testcase : elements(group, "TestCase")) {
    testcases.push_back(attributes(testcase) + " | " + child_names(testcase) + " | " +
                        attributes(testcase.child("OverallResult")));
  }
  const std::string file = " filename=vexa-harness/process_tests/harness/fixture_checks.cpp";
  // Durations keep their precision and drop trailing zeros: 366 us reads 0.000366 and 2 s reads 2.
  // Stopped and not run checks are expected as `success=false`, told apart from failures by the
  // element before the result.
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
  CHECK(attributes(equality) ==
        "filename=vexa-harness/process_tests/harness/fixture_checks.cpp line=40");
  CHECK(std::string_view(equality.text().get()) ==
        fmt::format("{}\n{}", equality_message, case_line));
  const pugi::xml_node signal = testcase("fixture::aborts").child("Failure");
  CHECK(attributes(signal) ==
        "filename=vexa-harness/process_tests/harness/fixture_checks.cpp line=62");
  CHECK(std::string_view(signal.text().get()) == "the worker running the check died on SIGABRT");

  const pugi::xml_node error_result = testcase("fixture::returns_error").child("OverallResult");
  // Only the stream that was captured gets an element; an empty `StdOut` beside it would fail
  // this.
  CHECK(child_names(error_result) == "StdErr");
  CHECK(std::string_view(error_result.child("StdErr").text().get()) ==
        "Error: binding has no slices\n");
  const pugi::xml_node abort_result = testcase("fixture::aborts").child("OverallResult");
  CHECK(child_names(abort_result) == "StdOut");
  CHECK(std::string_view(abort_result.child("StdOut").text().get()) == "before the abort\n");

  const pugi::xml_node stopped = testcase("fixture::runs_long").child("Stopped");
  CHECK(attributes(stopped) == "signal=SIGTERM");
  CHECK(std::string_view(stopped.text().get()) ==
        "the run was interrupted by SIGTERM before the check ended");
  CHECK(std::string_view(testcase("fixture::never_starts").child("NotRun").text().get()) ==
        "the run reached its allowed number of failures before the check started");

  // A passed check is one passed assertion, a failed check one failed assertion.
  for (const pugi::xml_node& totals : {group, root}) {
    CAPTURE(totals.name());
    // The start of the list differs, test cases in the group and the group in the root, so only
    // the two closing elements are compared.
    CHECK(child_names(totals).ends_with("OverallResults OverallResultsCases"));
    CHECK(attributes(totals.child("OverallResults")) ==
          "successes=1 failures=3 expectedFailures=0");
    // Stopped and not run checks are counted here but not among the assertions above: 1 + 3 + 1 +
    // 1 makes the six checks of the run.
    CHECK(attributes(totals.child("OverallResultsCases")) ==
          "successes=1 failures=3 expectedFailures=0 stopped=1 notRun=1");
  }
}
