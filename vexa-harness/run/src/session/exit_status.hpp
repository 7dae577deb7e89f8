// The run's exit status, chosen in one place from how the run ended.
#pragma once

#include <optional>

#include "ledger/run_error.hpp"

namespace vexa_harness {

/// How a run that reached its checks ended, as far as its exit status goes.
struct RunEnding {
  /// SIGINT, SIGTERM or SIGHUP, when one ended the run early.
  std::optional<int> interrupted_by;
  /// A check failed, was stopped, or was not run after the allowed failures.
  bool any_check_failed = false;
  /// The report, or a check's output, could not be written whole.
  bool output_lost = false;
  /// `-w NoTests` was given and no check ran.
  bool no_tests_ran = false;
};

/// 101 for any run error: the run did not show that its checks pass.
[[nodiscard]] int exit_status(const RunError& error);

/// 128 plus the signal for an interrupted run; otherwise 0 when every
/// selected check passed and everything was written, 101 when not.
[[nodiscard]] int exit_status(const RunEnding& ending);

}  // namespace vexa_harness
