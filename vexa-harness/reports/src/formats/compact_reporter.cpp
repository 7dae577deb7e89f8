/*
 * Builds the compact report as one string, going through the checks once in run order. Each check
 * that did not pass gets a note, chosen by its outcome, and every check gets its check line
 * straight after. A tally of the whole run then gives the closing total. The total's wording
 * stands apart from the line that ends it, so another report can add words before the full stop.
 */
#include "formats/formats.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "text/report_text.hpp"

namespace vexa_harness {
namespace {

using detail::Overloaded;

// The line before a check's check line: its failure, or why it has no result.
void append_note(std::string& report, const FinishedRun& run, const ReportedCheck& check) {
  const vexa_testkit::Registration& registration = *check.registration;
  // There is one lambda for each alternative of CheckOutcome and no catch-all, so std::visit does
  // not compile after a new outcome is added until that outcome is handled here.
  std::visit(Overloaded{
                 [](const Passed&) {},
                 [&](const Failed& failure) {
                   // Catch2's wording: the whole failure is its one message.
                   report +=
                       fmt::format("{}: failed: explicitly with 1 message: '{}'\n",
                                   detail::place_text(detail::failure_place(failure, registration)),
                                   detail::failure_text(failure));
                 },
                 [&](const Stopped&) {
                   report += fmt::format("{}: stopped: {}\n",
                                         detail::place_text(detail::check_place(registration)),
                                         detail::stopped_note(run.interrupted_by));
                 },
                 [&](const NotRun& not_run) {
                   report += fmt::format("{}: not run: {}\n",
                                         detail::place_text(detail::check_place(registration)),
                                         detail::not_run_note(not_run));
                 },
             },
             check.record.outcome);
}

// Catch2 says "both" of two checks and "all" of more.
std::string_view both_or_all(std::uint32_t count) {
  // The words carry their own trailing space, so one check reads "Passed 1 test case" with no gap,
  // and three read "Passed all 3 test cases".
  if (count == 1) return "";
  return count == 2 ? "both " : "all ";
}

void append_totals(std::string& report, const FinishedRun& run) {
  if (run.interrupted_by) report += detail::interruption(run.interrupted_by) + '\n';
  report += compact_total(run);
  report += ".\n\n";
}

}  // namespace

std::string compact_total(const FinishedRun& run) {
  const detail::RunTally tally = detail::tally(run);
  // An empty run has to be caught first: its passed count equals its total, 0 and 0, so the next
  // test would report it as a pass.
  if (tally.total() == 0) return "No tests ran";
  if (tally.passed == tally.total()) {
    return fmt::format("Passed {}{} with {}", both_or_all(tally.passed),
                       detail::counted(tally.passed, "test case"),
                       detail::counted(tally.passed, "assertion"));
  }
  std::string total =
      fmt::format("Failed {}, failed {}", detail::counted(tally.failed, "test case"),
                  detail::counted(tally.failed, "assertion"));
  // Each count is left out when zero, and stopped comes before not run: 1 stopped and 3 not run
  // add ", 1 stopped, 3 not run".
  if (tally.stopped != 0) total += fmt::format(", {} stopped", tally.stopped);
  if (tally.not_run != 0) total += fmt::format(", {} not run", tally.not_run);
  return total;
}

std::string compact_report(const FinishedRun& run) {
  std::string report;
  for (const ReportedCheck& check : run.checks) {
    append_note(report, run, check);
    report += check_line(check, run.counts_cases, run.shard);
    report += '\n';
  }
  append_totals(report, run);
  return report;
}

}  // namespace vexa_harness
