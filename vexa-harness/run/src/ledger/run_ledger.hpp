// The run's books, kept once whichever executor runs the checks: one record
// per check, the failures so far, whether the run still starts checks after
// them (-a, -x N), and the record of every check that no executor filed.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "ledger/case_settings.hpp"
#include "ledger/run_plan.hpp"
#include "reports/check_record.hpp"

namespace vexa_harness {

/// What the books hold once the run is over: one record per check, in run
/// order, and how long the run took.
struct LedgerRecords {
  std::vector<CheckRecord> records;
  std::chrono::nanoseconds elapsed{};
};

class RunLedger {
 public:
  /// The books of `plan`, which outlives them, for a run starting now.
  explicit RunLedger(const RunPlan& plan);

  [[nodiscard]] const RunPlan& plan() const { return *plan_; }
  [[nodiscard]] Clock::time_point start() const { return start_; }
  [[nodiscard]] std::uint32_t checks() const { return static_cast<std::uint32_t>(records_.size()); }

  /// Files `record`, the one record of its check, and counts it if it failed
  /// (one an interrupt stopped does not count against the allowed failures).
  void file(CheckRecord record);
  [[nodiscard]] bool filed(std::uint32_t check) const { return records_[check].has_value(); }
  [[nodiscard]] std::uint32_t filed_count() const { return filed_; }
  /// False once the run has reached its allowed failures: no check starts after.
  [[nodiscard]] bool takes_checks() const;

  /// The settings a check starts with at `now`, `checks_left` (it among them)
  /// still to start on `workers` workers; see `check_settings`.
  [[nodiscard]] vexa_testkit::CaseSettings settings_at(Clock::time_point now,
                                                       std::uint32_t checks_left,
                                                       std::uint32_t workers,
                                                       vexa_testkit::CaseBeacon* beacon) const;

  /// Files a record that holds `outcome` alone for every check that has none:
  /// stopped by an interrupt, or not run after the allowed failures.
  void close(const CheckOutcome& outcome);

  /// The books, once every check has a record.
  [[nodiscard]] LedgerRecords take() &&;

 private:
  const RunPlan* plan_;
  Clock::time_point start_ = Clock::now();
  std::vector<std::optional<CheckRecord>> records_;
  std::uint32_t filed_ = 0;
  std::uint32_t failures_ = 0;
};

/// The record of a check that left nothing but its outcome: one the run never
/// started, or stopped before it was seen holding it.
[[nodiscard]] CheckRecord bare_record(std::uint32_t check, CheckOutcome outcome);

}  // namespace vexa_harness
