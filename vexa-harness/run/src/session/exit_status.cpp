#include "session/exit_status.hpp"

#include "vexa_harness/harness.hpp"

namespace vexa_harness {

int exit_status(const RunError& error) {
  switch (error.kind) {
    case RunErrorKind::CommandLine:
    case RunErrorKind::Selection:
    case RunErrorKind::ReportFile:
    case RunErrorKind::Workers:
    case RunErrorKind::Output:
    case RunErrorKind::Internal: return exit_failure;
  }
  // Only a cast makes other values; none of them is a pass.
  return exit_failure;
}

int exit_status(const RunEnding& ending) {
  if (ending.interrupted_by) return 128 + *ending.interrupted_by;
  if (ending.any_check_failed || ending.output_lost || ending.no_tests_ran) return exit_failure;
  return exit_success;
}

}  // namespace vexa_harness
