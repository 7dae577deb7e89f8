#include "parent/worker_executor.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "channel/check_board.hpp"
#include "parent/dispatcher.hpp"
#include "parent/signal_events.hpp"
#include "platform/leftover_processes.hpp"

namespace vexa_harness {

std::expected<std::optional<int>, RunError> WorkerExecutor::run(RunLedger& ledger) {
  adopt_orphans();
  // A seat for each worker that runs at once: never more than there are checks.
  const std::size_t seats = std::min<std::size_t>(ledger.plan().workers, ledger.checks());
  std::expected<CheckBoard, RunError> board = CheckBoard::create(ledger.checks(), seats);
  if (!board) return std::unexpected(board.error());
  std::expected<SignalEvents, RunError> signals = SignalEvents::open();
  if (!signals) return std::unexpected(signals.error());
  Dispatcher dispatcher(ledger, *std::move(board), *std::move(signals), progress_);
  return dispatcher.run();
}

}  // namespace vexa_harness
