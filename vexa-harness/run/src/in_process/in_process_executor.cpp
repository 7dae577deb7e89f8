#include "in_process/in_process_executor.hpp"

#include <cstdint>

#include "check/check_execution.hpp"
#include "check/output_files.hpp"
#include "in_process/in_process_exit.hpp"

namespace vexa_harness {

std::expected<std::optional<int>, RunError> InProcessExecutor::run(RunLedger& ledger) {
  const std::expected<OutputFiles, RunError> files = OutputFiles::create();
  if (!files) return std::unexpected(files.error());
  const RunPlan& plan = ledger.plan();
  for (std::uint32_t check = 0; check < ledger.checks() && ledger.takes_checks(); ++check) {
    const vexa_testkit::CaseSettings settings =
        ledger.settings_at(Clock::now(), ledger.checks() - check, 1, nullptr);
    const InProcessExitGuard guard(plan.checks[check]->name);
    ledger.file(execute_check(*plan.checks[check], check, settings, *files));
  }
  // A signal acts on this process itself: no run here is ever interrupted.
  return std::nullopt;
}

}  // namespace vexa_harness
