// The harness that runs a registration table from the command line.
#pragma once

#include <span>

#include "reports/reporter.hpp"
#include "vexa_testkit/registration.hpp"

namespace vexa_harness {

/// The exit status of a run that passed, or only listed or explained.
inline constexpr int exit_success = 0;
/// The exit status when a selected check failed, the command line was refused,
/// a worker could not be started, or the report could not be written in full.
inline constexpr int exit_failure = 101;

/// Blocks the signals a run takes as events (SIGINT, SIGTERM, SIGHUP, SIGCHLD),
/// for a program's pre-initialization functions: from there on a signal that
/// comes early waits for the run, whatever the libraries' initializers do
/// first. `run_harness` blocks them again as it starts.
void block_run_signals_early(int argc, char** argv, char** environment);

/// Runs the checks of `table` that the command line selects (all when it names
/// none), each in a worker process, and writes the report, which names every
/// selected check with its outcome and run time, whatever the check did: a
/// check that crashes, exits or hangs fails alone. Returns `exit_success` or
/// `exit_failure`, or 128 + the signal's number when SIGINT, SIGTERM or SIGHUP
/// interrupted the run.
/// `reporters` are the forms `-r` takes, `--help` and `--list-reporters` show,
/// the default first (at least one): the built-in `reporter_table()`, or those
/// rows with a program's own after them.
[[nodiscard]] int run_harness(std::span<const vexa_testkit::Registration* const> table,
                              std::span<const ReporterRow> reporters, int argc,
                              const char* const* argv);

/// The same, with the built-in reporters.
[[nodiscard]] int run_harness(std::span<const vexa_testkit::Registration* const> table, int argc,
                              const char* const* argv);

}  // namespace vexa_harness
