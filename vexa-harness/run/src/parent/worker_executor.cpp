#include "parent/worker_executor.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "channel/check_board.hpp"
#include "parent/dispatcher.hpp"
#include "platform/leftover_processes.hpp"
#include "platform/signal_events.hpp"

namespace vexa_harness {

std::expected<std::optional<int>, RunError> WorkerExecutor::run(RunLedger& ledger) {
  adopt_orphans();
  // A seat for each worker that runs at once: never more than there are checks.
  const std::size_t seats = std::min<std::size_t>(ledger.plan().workers, ledger.checks());
  std::expected<CheckBoard, RunError> board = CheckBoard::create(ledger.checks(), seats);
  if (!board) return std::unexpected(board.error());
  Dispatcher dispatcher(ledger, *std::move(board), *events_, progress_);
  return dispatcher.run();
}

}  // namespace vexa_harness
