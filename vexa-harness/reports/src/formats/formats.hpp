// The report formats, one function each, defined in a file of its own and
// named by a row of the reporter table (reporter.cpp); and the check line that
// several of them print. Private to the reports: adding a format changes
// nothing that the rest of the harness includes.
#pragma once

#include <optional>
#include <string>

#include "reports/finished_run.hpp"

namespace vexa_harness {

/// The report for people: a block for each failed or stopped check, an optional
/// duration line and the check line of every check, then the totals. Lines are
/// never wrapped, so a message or case line can be searched for whole.
[[nodiscard]] std::string console_report(const FinishedRun& run);

/// One line for each failure or check that did not end, the check line of
/// every check, then a one-line total.
[[nodiscard]] std::string compact_report(const FinishedRun& run);

/// A JUnit document: one suite named after the program, one test case per
/// check in run order, each with its own time. A stopped check is an error,
/// a check not run is skipped.
[[nodiscard]] std::string junit_report(const FinishedRun& run);

/// A TAP stream: the version line, the plan, then one test point per check in
/// run order; a failed or stopped check's has a YAML block with its failure text,
/// case and replay lines and its place, a check not run is a SKIP. An
/// interrupted run ends with "Bail out!". It says version 13, which every TAP
/// consumer reads (Debian 12's prove refuses 14), and uses nothing that 14
/// changed, so a version 14 consumer reads it the same.
[[nodiscard]] std::string tap_report(const FinishedRun& run);

/// Catch2's XML document: one test case per check in run order, with its own
/// duration and captured output, then the totals of the group and the run.
[[nodiscard]] std::string xml_report(const FinishedRun& run);

/// GitHub Actions workflow commands, for a job's log: first one
/// `::error file=F,line=L,title=NAME::MESSAGE` annotation for each failed or
/// stopped check, in run order, at its failure's place (the check's own when
/// the failure names none, and for a stopped check), titled with its name,
/// its message the whole failure text with its case and replay lines; then
/// the check line of every check and a one-line total, so that the log reads
/// as the compact report does. The runner's escapes are applied: `%`, CR and
/// LF in the message, and `:` and `,` too in a property's value.
[[nodiscard]] std::string github_report(const FinishedRun& run);

/// The line that names a check with its outcome and run time, such as
/// "PASSED     0.933 ms  tests::randomized_binding_values_follow_logical_slice_order",
/// followed by "  shard 1/4" for a shard, then "  1024 cases examined" when
/// `counts_cases` and the record has a count. The outcome words are PASSED,
/// FAILED, STOPPED (interrupted) and SKIPPED (not run), padded to seven
/// characters.
[[nodiscard]] std::string check_line(const ReportedCheck& check, bool counts_cases,
                                     std::optional<vexa_testkit::Shard> shard = std::nullopt);

/// The compact report's total, without its full stop: "Passed both 2 test
/// cases with 2 assertions", "Failed 1 test case, failed 1 assertion, 1
/// stopped", "No tests ran".
[[nodiscard]] std::string compact_total(const FinishedRun& run);

}  // namespace vexa_harness
