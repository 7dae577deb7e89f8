// The unit-test harness that runs a registration table from the command line.
#pragma once

#include <span>

#include "vexa_testkit/registration.hpp"

namespace vexa_testkit {

/// The exit status of a run that passed, or only listed or explained.
inline constexpr int exit_success = 0;
/// The exit status when a selected check failed, the command line was refused, an
/// item on it selected no check, or the report could not be written in full.
inline constexpr int exit_failure = 101;

/// Runs the checks of `table` that the command line selects (all when it names
/// none) and prints the harness's report, which names every selected check with
/// its outcome and run time. Separate names select their union; an item that
/// matches no check, an unopenable report file or a report not written
/// completely fail the run with one line on standard error. Returns
/// `exit_success` or `exit_failure`.
[[nodiscard]] int run_harness(std::span<const Registration* const> table, int argc,
                              const char* const* argv);

}  // namespace vexa_testkit
