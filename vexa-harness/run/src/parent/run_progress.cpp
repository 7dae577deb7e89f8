/*
 * Joins the ledger's count of filed checks with the checks the workers hold now, and looks up each
 * held check's start and case on the board.
 */
#include "parent/run_progress.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "ledger/case_settings.hpp"

namespace vexa_harness {

ProgressSnapshot progress_snapshot(const RunLedger& ledger, const CheckBoard& board,
                                   std::span<const WorkerHandle> workers, Clock::time_point now) {
  ProgressSnapshot snapshot{.elapsed = now - ledger.start(),
                            .finished = ledger.filed_count(),
                            .checks = ledger.checks(),
                            .running = {}};
  std::vector<std::uint32_t> running;
  running.reserve(workers.size());
  for (const WorkerHandle& worker : workers) {
    // A check that has returned still counts here until its record is filed, since held_check
    // drops only filed ones.
    if (const std::optional<std::uint32_t> check = worker.held_check()) running.push_back(*check);
  }
  // In run order, whichever worker took each.
  std::ranges::sort(running);
  for (const std::uint32_t check : running) {
    const std::optional<Clock::time_point> started = board.started(check);
    // A worker can hold a check before its start is marked; with no start there is no running
    // time, so this snapshot leaves it out.
    if (!started) continue;
    const vexa_testkit::Registration& registration = *ledger.plan().checks[check];
    const CaseProgress cases = case_progress(
        ledger.plan(), registration, board.current_case(check).value_or(0), ledger.start(), now);
    // The name is a view, not a copy: the text behind it must outlive the snapshot.
    snapshot.running.push_back(CheckProgress{.name = registration.name,
                                             .numbered = registration.case_count != 0,
                                             .examined = cases.examined,
                                             .total = cases.total,
                                             .running_for = now - *started,
                                             .left = cases.left});
  }
  return snapshot;
}

}  // namespace vexa_harness
