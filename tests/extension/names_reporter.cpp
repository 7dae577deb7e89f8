// A sixth report format, made the way a new one is: its function in a file of
// its own and its row in the reporter table.
#include <string>
#include <variant>

#include "reports/reporter.hpp"

namespace vexa_harness {

std::string names_report(const FinishedRun& run) {
  std::string report;
  for (const ReportedCheck& check : run.checks) {
    if (std::holds_alternative<Passed>(check.record.outcome)) {
      report += check.registration->name;
      report += '\n';
    }
  }
  return report;
}

}  // namespace vexa_harness
