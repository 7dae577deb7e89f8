// How a run's checks are executed: in the harness's own process, or in worker
// processes. Either takes the ledger's checks in run order while the ledger
// takes checks, starts each with the ledger's settings, and files each
// finished record there; the session closes the books after it.
#pragma once

#include <expected>
#include <optional>

#include "ledger/run_error.hpp"
#include "ledger/run_ledger.hpp"

namespace vexa_harness {

class Executor {
 public:
  Executor() = default;
  virtual ~Executor() = default;
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  /// Runs the checks of `ledger` until each that the run still takes has a
  /// record, or until SIGINT, SIGTERM or SIGHUP interrupts the run: then that
  /// signal, with the records filed before it. Fails only when the checks
  /// cannot be run at all.
  [[nodiscard]] virtual std::expected<std::optional<int>, RunError> run(RunLedger& ledger) = 0;

 protected:
  Executor(Executor&&) = default;
  Executor& operator=(Executor&&) = default;
};

}  // namespace vexa_harness
