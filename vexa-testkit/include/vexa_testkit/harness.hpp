// The unit-test harness that runs a registration table from the command line.
#pragma once

#include <span>

#include "vexa_testkit/registration.hpp"

namespace vexa_testkit {

/// The exit status of a run that passed, or only listed or explained.
inline constexpr int exit_success = 0;
/// The exit status when a selected check failed, the command line was refused or
/// a name on it selected no check.
inline constexpr int exit_failure = 101;

/// Runs the checks of `table` that the command line selects (all when it names
/// none) and prints the harness's report on standard output. Returns
/// `exit_success` or `exit_failure`.
[[nodiscard]] int run_harness(std::span<const Registration* const> table, int argc,
                              const char* const* argv);

}  // namespace vexa_testkit
