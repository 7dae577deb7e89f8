/*
 * Builds the console report as one string, with a single pass over the checks in run order and the
 * totals after it. A failed or stopped check first gets a block with a heading, then every check
 * gets an optional duration line and its check line. The block's text depends on the outcome held
 * in the record, while the totals rest on a tally of the whole run.
 */
#include "formats/formats.hpp"

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "text/report_text.hpp"

namespace vexa_harness {
namespace {

using detail::Overloaded;

// Catch2's console layout, kept so that readers and scripts of its reports
// still find what they look for.
constexpr std::size_t rule_width = 79;

// Text is split before it is indented, so every line of a longer message gets the two spaces, not
// just its first.
void append_indented(std::string& report, std::string_view text) {
  for (const std::string_view line : detail::lines(text)) {
    report += fmt::format("  {}\n", line);
  }
}

// The check's name between rules, then where it is defined.
void append_heading(std::string& report, const vexa_testkit::Registration& registration) {
  // The parentheses matter: with braces, 79 and '-' would be taken as a list of two characters,
  // and the rule would be two characters long.
  const std::string dashes(rule_width, '-');
  report += fmt::format("{}\n{}\n{}\n{}\n{}\n\n", dashes, registration.name, dashes,
                        detail::place_text(detail::check_place(registration)),
                        std::string(rule_width, '.'));
}

// A check that was not run adds no block, so here only its check line and the "not run" count tell
// of it.
void append_block(std::string& report, const FinishedRun& run, const ReportedCheck& check) {
  const vexa_testkit::Registration& registration = *check.registration;
  std::visit(Overloaded{
                 [](const Passed&) {},
                 [&](const Failed& failure) {
                   append_heading(report, registration);
                   // The heading gives the place where the check is defined; this line gives the
                   // place of the failure, which can be a different one.
                   report += fmt::format(
                       "{}: FAILED:\nexplicitly with message:\n",
                       detail::place_text(detail::failure_place(failure, registration)));
                   append_indented(report, failure.message);
                   // A context entry goes through the same split as the message, so an entry that
                   // holds line breaks stays indented throughout.
                   for (const std::string& line : failure.context) append_indented(report, line);
                   report += '\n';
                 },
                 [&](const Stopped&) {
                   append_heading(report, registration);
                   append_indented(report, detail::stopped_note(run.interrupted_by));
                   report += '\n';
                 },
                 [](const NotRun&) {},
             },
             check.record.outcome);
}

void append_totals(std::string& report, const FinishedRun& run) {
  report += std::string(rule_width, '=') + '\n';
  if (run.interrupted_by) report += detail::interruption(run.interrupted_by) + '\n';
  const detail::RunTally tally = detail::tally(run);
  // Zero checks must be tested for first, since 0 passed of 0 would also satisfy the "All tests
  // passed" branch.
  if (tally.total() == 0) {
    report += "No tests ran\n";
  } else if (tally.passed == tally.total()) {
    // A passed check counts as one passed assertion, as it did under Catch2.
    report +=
        fmt::format("All tests passed ({} in {})\n", detail::counted(tally.passed, "assertion"),
                    detail::counted(tally.passed, "test case"));
  } else {
    // The two lines count different things. With 3 passed, 1 failed and 1 stopped, the first says
    // 5 test cases and the second 4 assertions, because the stopped check is left out of the sum.
    report += fmt::format("test cases: {} | {} passed | {} failed", tally.total(), tally.passed,
                          tally.failed);
    if (tally.stopped != 0) report += fmt::format(" | {} stopped", tally.stopped);
    if (tally.not_run != 0) report += fmt::format(" | {} not run", tally.not_run);
    // A check that did not end asserted nothing.
    report += fmt::format("\nassertions: {} | {} passed | {} failed\n", tally.passed + tally.failed,
                          tally.passed, tally.failed);
  }
  report += '\n';
}

}  // namespace

std::string console_report(const FinishedRun& run) {
  std::string report;
  for (const ReportedCheck& check : run.checks) {
    append_block(report, run, check);
    // This line is in seconds and the check line below it in milliseconds: a check of 250 ms shows
    // "0.250 s" here and "250.000 ms" there.
    if (run.show_durations) {
      report += fmt::format("{:.3f} s: {}\n", detail::seconds(check.record.duration),
                            check.registration->name);
    }
    report += check_line(check, run.counts_cases, run.shard);
    report += '\n';
  }
  append_totals(report, run);
  return report;
}

}  // namespace vexa_harness
