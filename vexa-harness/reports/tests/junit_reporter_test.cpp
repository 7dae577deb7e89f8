/*
 * Reads the "junit" report of `mixed_run` back as XML and compares it piece by piece: the
 * declaration, the totals on the suite, the list of test cases, then the content of the failure,
 * error, skipped and output elements. The nodes are handles into `document`, which therefore has
 * to outlive them. Expected values follow from the records in the fixtures, so a change there must
 * be carried over here.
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

TEST_CASE("the JUnit report of every outcome", "[reporters]") {
  const pugi::xml_document document = parsed(report("junit", mixed_run()));
  const pugi::xml_node declaration = document.first_child();
  CHECK(declaration.type() == pugi::node_declaration);
  CHECK(std::string_view(declaration.attribute("encoding").value()) == "UTF-8");

  const std::vector<pugi::xml_node> suites = elements(document, "/testsuites/testsuite");
  // Stops the test unless there is exactly one suite, since `front` on an empty vector is
  // undefined.
  REQUIRE(suites.size() == 1);
  const pugi::xml_node suite = suites.front();
  // The six checks split into one passed, three failures, one error for the stopped check and one
  // skipped. The start time carries 750 ms in the fixture, and the timestamp drops them.
  CHECK(attributes(suite) ==
        "name=vexa_harness_fixture errors=1 failures=3 tests=6 skipped=1 hostname=buildhost "
        "time=3.250 timestamp=2026-12-16T06:15:00Z");

  // Each check once, in run order, with its own time in seconds and what it holds.
  std::vector<std::string> testcases;
  // Attributes and child names are joined into one string per check, so a missing, extra or
  // reordered element shows in a single comparison. Times have three decimals: 366 us reads 0.000
  // and 12.3 ms reads 0.012.
  for (const pugi::xml_node& testcase : elements(suite, "testcase")) {
    testcases.push_back(attributes(testcase) + " | " + child_names(testcase));
  }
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
    std::string_view check, type, message, text;
  };
  const std::string equality_text =
      fmt::format("FAILED:\n{}\n{}\nat vexa-harness/process_tests/harness/fixture_checks.cpp:40\n",
                  equality_message, case_line);
  const std::string error_text =
      fmt::format("FAILED:\n{}\nat vexa-harness/process_tests/harness/fixture_checks.cpp:58\n",
                  wrapper_failure);
  // The message attribute holds the first line of the failure alone, while the element's text
  // holds all its lines, the context and the place. For the assertion that is one line out of
  // three.
  const Expected failures[] = {
      {"fixture::fails_equality_in_case", "assertion", "assertion `left == right` failed",
       equality_text},
      {"fixture::returns_error", "error", wrapper_failure, error_text},
      {"fixture::aborts", "signal", "the worker running the check died on SIGABRT",
       "FAILED:\nthe worker running the check died on SIGABRT\n"
       "at vexa-harness/process_tests/harness/fixture_checks.cpp:62\n"},
  };
  for (const Expected& e : failures) {
    CAPTURE(e.check);
    // pugixml returns an empty node when nothing matches, and its attributes and text read as
    // empty strings, so a missing check fails the comparisons below instead of crashing.
    const pugi::xml_node failure =
        suite.find_child_by_attribute("testcase", "name", std::string(e.check).c_str())
            .child("failure");
    CHECK(std::string_view(failure.attribute("type").value()) == e.type);
    CHECK(std::string_view(failure.attribute("message").value()) == e.message);
    CHECK(std::string_view(failure.text().get()) == e.text);
  }
  const auto child = [&](const char* check, const char* element) {
    return suite.find_child_by_attribute("testcase", "name", check).child(element);
  };
  CHECK(std::string_view(child("fixture::returns_error", "system-err").text().get()) ==
        "Error: binding has no slices\n");
  CHECK(std::string_view(child("fixture::aborts", "system-out").text().get()) ==
        "before the abort\n");
  CHECK(attributes(child("fixture::runs_long", "error")) ==
        "message=interrupted by SIGTERM type=interrupted");
  CHECK(attributes(child("fixture::never_starts", "skipped")) ==
        "message=not run: the run reached its allowed number of failures before the check "
        "started");
}
