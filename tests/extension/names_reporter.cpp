/*
 * Filters a finished run by the outcome variant alone: any alternative other than Passed adds
 * nothing, and a run without passes gives an empty string.
 */
#include "names_reporter.hpp"

#include <variant>

namespace vexa_extension {

std::string names_report(const vexa_harness::FinishedRun& run) {
  std::string report;
  for (const vexa_harness::ReportedCheck& check : run.checks) {
    if (std::holds_alternative<vexa_harness::Passed>(check.record.outcome)) {
      report += check.registration->name;
      report += '\n';
    }
  }
  return report;
}

}  // namespace vexa_extension
