#include "in_process/in_process_executor.hpp"

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "check/check_execution.hpp"
#include "check/failure_words.hpp"
#include "check/output_files.hpp"
#include "in_process/in_process_exit.hpp"
#include "platform/open_descriptors.hpp"

namespace vexa_harness {

std::expected<std::optional<int>, RunError> InProcessExecutor::run(RunLedger& ledger) {
  const std::expected<OutputFiles, RunError> files = OutputFiles::create();
  if (!files) return std::unexpected(files.error());
  const RunPlan& plan = ledger.plan();
  for (std::uint32_t check = 0; check < ledger.checks() && ledger.takes_checks(); ++check) {
    const vexa_testkit::CaseSettings settings =
        ledger.settings_at(Clock::now(), ledger.checks() - check, 1, nullptr);
    const InProcessExitGuard guard(plan.checks[check]->name);
    // The run's own descriptors (its signalfd, the report file, the saved
    // standard streams, the captures) share this process with the check.
    const std::vector<HeldDescriptor> held = held_descriptors();
    CheckRecord record = execute_check(*plan.checks[check], check, settings, *files);
    if (const std::optional<int> replaced = first_replaced(held)) {
      // The check's own failure, if it met one, keeps its case.
      const Failed* const earlier = std::get_if<Failed>(&record.outcome);
      record.outcome = failure_at_check(*plan.checks[check], FailureKind::Channel,
                                        replaced_descriptor_message(*replaced),
                                        earlier != nullptr ? earlier->case_number : std::nullopt);
    }
    ledger.file(std::move(record));
  }
  // A signal acts on this process itself: no run here is ever interrupted.
  return std::nullopt;
}

}  // namespace vexa_harness
