#include "parent/worker_executor.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "channel/check_board.hpp"
#include "parent/dispatcher.hpp"
#include "platform/leftover_processes.hpp"
#include "parent/signal_events.hpp"

namespace vexa_harness {

std::expected<SupervisedRun, std::string> run_supervised(const SupervisorPlan& plan,
                                                         ProgressLine* progress) {
  adopt_orphans();
  // A seat for each worker that runs at once: never more than there are checks.
  const std::size_t seats = std::min<std::size_t>(plan.workers, plan.checks.size());
  std::expected<CheckBoard, std::string> board = CheckBoard::create(plan.checks.size(), seats);
  if (!board) return std::unexpected(board.error());
  std::expected<SignalEvents, std::string> signals = SignalEvents::open();
  if (!signals) return std::unexpected(signals.error());
  Dispatcher dispatcher(plan, *std::move(board), *std::move(signals), progress);
  return dispatcher.run();
}

}  // namespace vexa_harness
