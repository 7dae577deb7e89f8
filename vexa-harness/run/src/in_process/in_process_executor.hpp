// The run without workers: every check in the harness's own process, for a
// debugger.
#pragma once

#include <expected>
#include <optional>

#include "ledger/executor.hpp"

namespace vexa_harness {

/// Runs each check the ledger takes in this process, one after another, each
/// with its output captured; time limits and workers do not apply. Nothing
/// guards against a crash or a hang; an exit ends the run with 101 and a line
/// naming the check. SIGINT acts on the process as on any program. Fails only
/// when the captures cannot be made.
class InProcessExecutor final : public Executor {
 public:
  [[nodiscard]] std::expected<std::optional<int>, RunError> run(RunLedger& ledger) override;
};

}  // namespace vexa_harness
