#include "in_process/in_process_executor.hpp"

#include <chrono>
#include <cstdint>

#include "check/check_execution.hpp"
#include "in_process/in_process_exit.hpp"
#include "check/output_files.hpp"
#include "ledger/soak_budget.hpp"

namespace vexa_harness {

std::expected<SupervisedRun, std::string> run_in_process(const SupervisorPlan& plan) {
  using Clock = std::chrono::steady_clock;
  const std::expected<OutputFiles, std::string> files = OutputFiles::create();
  if (!files) return std::unexpected(files.error());
  const auto start = Clock::now();
  SupervisedRun run;
  std::uint32_t failures = 0;
  for (std::uint32_t check = 0; check < plan.checks.size(); ++check) {
    if (plan.abort_after && failures >= *plan.abort_after) {
      run.records.push_back(bare_record(check, NotRun{}));
      continue;
    }
    vexa_testkit::CaseSettings settings = plan.settings;
    if (plan.settings.soak_for) {
      settings.soak_for = soak_share(start + *plan.settings.soak_for - Clock::now(),
                                     static_cast<std::uint32_t>(plan.checks.size()) - check, 1);
    }
    const InProcessExitGuard guard(plan.checks[check]->name);
    run.records.push_back(execute_check(*plan.checks[check], check, settings, *files));
    if (is_failure(run.records.back().outcome)) ++failures;
  }
  run.elapsed = Clock::now() - start;
  return run;
}

}  // namespace vexa_harness
