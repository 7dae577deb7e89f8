// The reporters: each turns a finished run into the text of one report format.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "finished_run.hpp"
#include "run_options.hpp"

namespace vexa_harness {

/// Reads finished records only: a reporter never reaches back into the run.
class Reporter {
 public:
  virtual ~Reporter() = default;
  /// The whole report of `run`, ready to be written out.
  [[nodiscard]] virtual std::string report(const FinishedRun& run) const = 0;
};

/// The reporter of `kind`: each writes the report of the function below of the
/// same name.
[[nodiscard]] std::unique_ptr<Reporter> make_reporter(ReporterKind kind);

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
