#include "ledger/run_ledger.hpp"

#include <utility>
#include <variant>

namespace vexa_harness {

RunLedger::RunLedger(const RunPlan& plan) : plan_(&plan), records_(plan.checks.size()) {}

void RunLedger::file(CheckRecord record) {
  // A check an interrupt cut short is no failure of its own: the checks the
  // allowed failures kept from starting keep that reason after an interrupt.
  if (is_failure(record.outcome) && !std::holds_alternative<Stopped>(record.outcome)) ++failures_;
  std::optional<CheckRecord>& slot = records_[record.check];
  if (!slot) ++filed_;
  slot = std::move(record);
}

bool RunLedger::takes_checks() const {
  return !plan_->abort_after || failures_ < *plan_->abort_after;
}

vexa_testkit::CaseSettings RunLedger::settings_at(Clock::time_point now, std::uint32_t checks_left,
                                                  std::uint32_t workers,
                                                  vexa_testkit::CaseBeacon* beacon) const {
  return check_settings(*plan_, start_, now, checks_left, workers, beacon);
}

void RunLedger::close(const CheckOutcome& outcome) {
  for (std::uint32_t check = 0; check < records_.size(); ++check) {
    if (!records_[check]) file(bare_record(check, outcome));
  }
}

LedgerRecords RunLedger::take() && {
  LedgerRecords books{.records = {}, .elapsed = Clock::now() - start_};
  books.records.reserve(records_.size());
  for (std::uint32_t check = 0; check < records_.size(); ++check) {
    // Every check has one once the ledger is closed; one that has not is
    // reported as not run rather than lost.
    std::optional<CheckRecord>& record = records_[check];
    books.records.push_back(record ? *std::move(record) : bare_record(check, NotRun{}));
  }
  return books;
}

CheckRecord bare_record(std::uint32_t check, CheckOutcome outcome) {
  return CheckRecord{.check = check,
                     .outcome = std::move(outcome),
                     .captured_output = {},
                     .captured_error = {},
                     .duration = {},
                     .cases = std::nullopt};
}

}  // namespace vexa_harness
