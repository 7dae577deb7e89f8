// The reporters: each turns a finished run into the text of one report format.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reports/finished_run.hpp"

namespace vexa_harness {

/// One report format, as `-r` names it, `--list-reporters` describes it, and
/// its function writes it. A reporter reads the finished run only: it never
/// reaches back into the run.
struct ReporterRow {
  std::string_view name;
  std::string_view description;
  std::string (*report)(const FinishedRun& run);
};

/// Every reporter, the default first: the one place a reporter is declared.
[[nodiscard]] std::span<const ReporterRow> reporter_table();

/// The names of `reporter_table()`, in its order.
[[nodiscard]] std::vector<std::string_view> reporter_names();

/// The row named `name`; the default's when there is no name.
[[nodiscard]] const ReporterRow* find_reporter(const std::optional<std::string>& name);

/// What `--list-reporters` prints: each reporter's name and description.
[[nodiscard]] std::string reporters_listing();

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

/// The line that names a check with its outcome and run time, such as
/// "PASSED     0.933 ms  tests::randomized_binding_values_follow_logical_slice_order",
/// followed by "  shard 1/4" for a shard, then "  1024 cases examined" when
/// `counts_cases` and the record has a count. The outcome words are PASSED,
/// FAILED, STOPPED (interrupted) and SKIPPED (not run), padded to seven
/// characters.
[[nodiscard]] std::string check_line(const ReportedCheck& check, bool counts_cases,
                                     std::optional<vexa_testkit::Shard> shard = std::nullopt);

}  // namespace vexa_harness
