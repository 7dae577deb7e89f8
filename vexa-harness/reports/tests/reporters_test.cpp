/*
 * Holds what the reporters have in common rather than one format: how an interruption is worded,
 * how awkward bytes survive in XML, and how the reporter table is searched and listed. The first
 * two tests build small runs and pass them through several reporters by name. The last two work on
 * the table itself, first the built-in rows and then a copy with one row added.
 */
#include <catch2/catch.hpp>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "reporter_fixtures.hpp"
#include "reports/reporter.hpp"
#include "xml_report_reading.hpp"

using namespace vexa_harness;
using namespace vexa_harness::testing;
using namespace std::chrono_literals;
using namespace std::string_literals;

// Each row gives the signal and the three wordings derived from it: a line of its own before the
// totals, the reason on the stopped check, and the shorter JUnit message. With no signal the first
// is empty and the others lose their "by" part.
TEST_CASE("an interruption is named by its signal wherever it is reported", "[reporters]") {
  struct Case {
    std::optional<int> signal;
    std::string_view interruption;  ///< the line after the console's rule
    std::string_view stopped;
    std::string_view junit_message;
  };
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
    // The console report is matched in two fragments, the reason above the STOPPED line and the
    // rule of 79 equals signs followed by the interruption. Without a signal "test cases:" must
    // come right after the rule.
    CHECK_THAT(report("console", run),
               Catch::Contains(fmt::format("\n\n  {}\n\nSTOPPED", c.stopped)) &&
                   Catch::Contains(
                       fmt::format("{}\n{}test cases:", std::string(79, '='), c.interruption)));
    // The compact report is short enough to compare whole, which also pins the place of the
    // interruption line between the check and the total.
    CHECK_THAT(report("compact", run),
               Catch::Equals(fmt::format(
                   "vexa-harness/process_tests/harness/fixture_checks.cpp:66: stopped: {}\n"
                   "STOPPED 2000.000 ms  fixture::runs_long\n"
                   "{}Failed 0 test cases, failed 0 assertions, 1 stopped.\n\n",
                   c.stopped, c.interruption)));
    const pugi::xml_document junit = parsed(report("junit", run));
    CHECK(evaluated(junit, "string(//testcase/error/@message)") == c.junit_message);
    const pugi::xml_document xml = parsed(report("xml", run));
    CHECK(evaluated(xml, "string(//TestCase/Stopped)") == c.stopped);
  }
}

TEST_CASE("XML reports carry markup characters and stray bytes through intact", "[reporters]") {
  // Both the name and the message hold markup characters, since they end up in attributes in one
  // format and partly in element text in the other.
  static const vexa_testkit::Registration odd = registration("fixture::compares<&\"quoted\">", 80);
  FinishedRun run;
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
  run.checks = {check};
  // Each byte that cannot stand becomes a backslash, an x and two upper-case hex digits, so ESC
  // reads \x1B. The overlong form gives three such escapes, one per byte, and the line feed stays
  // as it is.
  const std::string_view shown_error =
      "\\x1B[31mred\\x1B[0m \xc2\xb5s \xf0\x9f\x98\x80 \\xFF\\x00 \\xE0\\x80\\xAF \\xED\\xA0\\x80 "
      "\\xE2\\x82\n";

  struct Case {
    std::string_view kind;
    const char *name, *failure, *error;
  };
  // The two formats keep the same facts in different places, so each row carries its own XPath
  // expressions. One check in the run makes each of them match a single node.
  const Case cases[] = {
      {"junit", "string(//testcase/@name)", "string(//failure/@message)",
       "string(//testcase/system-err)"},
      {"xml", "string(//TestCase/@name)", "string(//Failure)", "string(//OverallResult/StdErr)"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    const pugi::xml_document document = parsed(report(c.kind, run));
    CHECK(evaluated(document, c.name) == "fixture::compares<&\"quoted\">");
    CHECK(evaluated(document, c.failure) == "a < b && c > \"d\"");
    CHECK(evaluated(document, c.error) == shown_error);
  }
}

TEST_CASE("every reporter in the table is listed, named by -r and writes a report", "[reporters]") {
  const std::span<const ReporterRow> table = reporter_table();
  const std::string listing = reporters_listing(table);
  CHECK(listing.starts_with("Available reporters:\n"));
  // No name selects the first row, so the order of the table decides the default reporter.
  CHECK(find_reporter(table, std::nullopt) == &table.front());
  CHECK(find_reporter(table, std::string("no such reporter")) == nullptr);
  CHECK(reporter_names(table).size() == table.size());
  for (const ReporterRow& row : table) {
    CAPTURE(row.name);
    CHECK(listing.find(fmt::format("  {}  ", row.name)) != std::string::npos);
    CHECK(listing.find(row.description) != std::string::npos);
    // Comparing addresses proves that the lookup returns this very row; a second row with the same
    // name would fail here.
    CHECK(find_reporter(table, std::string(row.name)) == &row);
    CHECK(std::ranges::count(reporter_names(table), row.name) == 1);
    // Even a check that never started has to be mentioned by each reporter.
    CHECK(row.report(mixed_run()).find("fixture::never_starts") != std::string::npos);
  }
}

TEST_CASE("a program's own reporter table is looked up and listed as the built-in one is",
          "[reporters]") {
  // The built-in rows, then a program's own: the one a longer name widens the
  // listing's column for.
  std::vector<ReporterRow> table(reporter_table().begin(), reporter_table().end());
  // The row is added before any pointer into the vector is taken, because growing it may move the
  // rows. Its function ignores the run, so the fixed text proves that this row was called.
  table.push_back({"longer-name", "a program's own",
                   [](const FinishedRun&) { return std::string("own report\n"); }});
  CHECK(find_reporter(table, std::nullopt) == &table.front());
  CHECK(find_reporter(table, std::string("longer-name")) == &table.back());
  CHECK(find_reporter(table, std::string("longer-name"))->report(mixed_run()) == "own report\n");
  CHECK(reporter_names(table).back() == "longer-name");
  // "longer-name" has 11 characters, so the first row's name is padded to 11 before the two spaces
  // that separate it from the description.
  CHECK_THAT(reporters_listing(table),
             Catch::Contains(
                 fmt::format("\n  {:<11}  {}\n", table.front().name, table.front().description)) &&
                 Catch::EndsWith("\n  longer-name  a program's own\n\n"));
  // No row, no default.
  CHECK(find_reporter({}, std::nullopt) == nullptr);
}
