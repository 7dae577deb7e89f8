// The reporters: each turns a finished run into the text of one report format.
#pragma once

#include <memory>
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

[[nodiscard]] std::unique_ptr<Reporter> make_reporter(ReporterKind kind);

/// The line that names a check with its outcome and run time, such as
/// "PASSED     0.933 ms  tests::randomized_binding_values_follow_logical_slice_order",
/// followed by "  1024 cases examined" when `counts_cases` and the record has
/// a count. The outcome words are PASSED, FAILED, STOPPED (interrupted) and
/// SKIPPED (not run), padded to seven characters.
[[nodiscard]] std::string check_line(const ReportedCheck& check, bool counts_cases);

}  // namespace vexa_harness
