#include "vexa_harness/harness.hpp"

#include <unistd.h>

#include <array>
#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "command_line/command_line.hpp"
#include "command_line/selection.hpp"
#include "in_process/in_process_executor.hpp"
#include "ledger/run_ledger.hpp"
#include "parent/progress_line.hpp"
#include "parent/worker_executor.hpp"
#include "platform/run_signals.hpp"
#include "platform/write_all.hpp"
#include "reports/finished_run.hpp"
#include "reports/reporter.hpp"
#include "session/exit_status.hpp"
#include "session/replay_line.hpp"
#include "session/report_file.hpp"
#include "session/run_planning.hpp"
#include "session/standard_streams.hpp"

namespace vexa_harness {
namespace {

// `--progress auto` draws only for a person watching a terminal.
bool draws_progress(ProgressMode mode, const StandardStreams& streams) {
  switch (mode) {
    case ProgressMode::Auto: return streams.error_open && ::isatty(STDERR_FILENO) == 1;
    case ProgressMode::Always: return true;
    case ProgressMode::Never: return false;
  }
  // Only a cast makes other values; drawing nothing is the safe reading.
  return false;
}

// The program as it was invoked: what a replay line must name to run as
// printed from where the run ran.
std::string invoked_as(int argc, const char* const* argv) {
  if (argc < 1 || argv[0] == nullptr || *argv[0] == '\0') return "vexa-tests";
  return argv[0];
}

std::string program_name(int argc, const char* const* argv) {
  const std::string path = invoked_as(argc, argv);
  return path.substr(path.rfind('/') + 1);
}

std::string host_name() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0) return "unknown";
  return name.data();
}

// One run of a command line that selected its checks: run them, then report.
class Session {
 public:
  Session(const RunOptions& options, int argc, const char* const* argv,
          const StandardStreams& streams, ErrorStream& errors)
      : options_(options), argc_(argc), argv_(argv), streams_(streams), errors_(errors) {}

  [[nodiscard]] std::expected<RunEnding, RunError> run(
      std::span<const vexa_testkit::Registration* const> checks) {
    std::expected<ReportFile, RunError> target = ReportFile::open(options_.output_file);
    if (!target) return std::unexpected(target.error());
    const RunPlan plan = plan_of(options_, checks);
    RunLedger ledger(plan);
    const auto started = std::chrono::system_clock::now();
    // The run in this process has no loop to draw from, and a debugger owns the terminal.
    std::optional<ProgressLine> progress;
    if (!options_.in_process && draws_progress(options_.progress, streams_)) {
      progress.emplace(STDERR_FILENO);
    }
    std::unique_ptr<Executor> executor;
    if (options_.in_process) {
      // A run in this process is a program under a debugger: Ctrl-C acts on it.
      BlockedRunSignals::release_interrupts();
      executor = std::make_unique<InProcessExecutor>();
    } else {
      executor = std::make_unique<WorkerExecutor>(progress ? &*progress : nullptr);
    }
    const std::expected<std::optional<int>, RunError> interrupted = executor->run(ledger);
    // Gone before anything else reaches standard error, and before the report.
    if (progress) progress->erase();
    if (!interrupted) return std::unexpected(interrupted.error());
    // The checks an interrupt cut off were stopped; the others were never
    // started, after the allowed failures.
    if (*interrupted) {
      ledger.close(Stopped{});
    } else {
      ledger.close(NotRun{});
    }
    return report(std::move(ledger).take(), *interrupted, checks, started, *target);
  }

 private:
  RunEnding report(LedgerRecords books, std::optional<int> interrupted_by,
                   std::span<const vexa_testkit::Registration* const> checks,
                   std::chrono::system_clock::time_point started, ReportFile& target) {
    const bool counts_cases = options_.soak || options_.soak_for || options_.shard;
    FinishedRun finished{.program = program_name(argc_, argv_),
                         .checks = {},
                         .elapsed = books.elapsed,
                         .started = started,
                         .hostname = host_name(),
                         .show_durations = options_.show_durations,
                         .counts_cases = counts_cases,
                         .shard = options_.shard,
                         .interrupted_by = interrupted_by};
    RunEnding ending;
    ending.interrupted_by = interrupted_by;
    bool ran_any = false;
    for (CheckRecord& record : books.records) {
      // What a check wrote goes to standard error, in run order, each check's
      // in one piece: the report on standard output stays the report.
      errors_.write(record.captured_output + record.captured_error);
      ending.any_check_failed = ending.any_check_failed || is_failure(record.outcome);
      ran_any = ran_any || !std::holds_alternative<NotRun>(record.outcome);
      const vexa_testkit::Registration* registration = checks[record.check];
      finished.checks.push_back({.registration = registration, .record = std::move(record)});
      // A case found past the default ones, or in a shard, is not where a
      // default run would meet it: its failure names the command that
      // replays it alone.
      if (counts_cases) add_replay_line(finished.checks.back(), invoked_as(argc_, argv_), options_);
    }
    ending.no_tests_ran = options_.warn_no_tests && !ran_any;
    // The command line took only the table's names.
    const ReporterRow& reporter = *find_reporter(options_.reporter);
    bool written =
        write_report(reporter.report(finished), target.fd(), target.place(), streams_, errors_);
    if (written && !target.finish()) {
      errors_.line(fmt::format("the report could not be written completely to {}", target.place()));
      written = false;
    }
    ending.output_lost = !written || errors_.failed();
    return ending;
  }

  const RunOptions& options_;
  int argc_;
  const char* const* argv_;
  const StandardStreams& streams_;
  ErrorStream& errors_;
};

// The command line's answer without a run (help, a listing), or the run's.
int run(std::span<const vexa_testkit::Registration* const> table, int argc,
        const char* const* argv) {
  const StandardStreams streams = hold_standard_streams();
  ErrorStream errors(streams.error_open);
  const auto refused = [&](const RunError& error) {
    errors.line(error.text);
    return exit_status(error);
  };
  const auto answered = [&](const std::string& text) {
    const bool written = write_report(text, STDOUT_FILENO, "standard output", streams, errors);
    RunEnding ending;
    ending.output_lost = !written || errors.failed();
    return exit_status(ending);
  };

  const std::vector<std::string_view> reporters = reporter_names();
  const std::expected<RunOptions, std::string> parsed = parse_command_line(argc, argv, reporters);
  if (!parsed) return refused(RunError{RunErrorKind::CommandLine, 0, parsed.error()});
  const RunOptions& options = *parsed;
  if (options.help) return answered(help_text(program_name(argc, argv), reporters));

  const std::expected<std::vector<std::size_t>, std::string> chosen =
      select_checks(table, options.selection);
  if (!chosen) {
    // One line for each item that matched nothing, each with its line feed.
    errors.write(chosen.error());
    return exit_status(RunError{RunErrorKind::Selection, 0, chosen.error()});
  }
  std::vector<const vexa_testkit::Registration*> checks;
  for (const std::size_t index : run_order(table, *chosen, options.order, options.rng_seed)) {
    checks.push_back(table[index]);
  }
  if (options.listing == Listing::Reporters) return answered(reporters_listing());
  if (options.listing != Listing::None) {
    return answered(listing_text(options.listing, checks, !options.selection.empty()));
  }
  if (const std::expected<void, std::string> fits = check_case_options(options, checks); !fits) {
    return refused(RunError{RunErrorKind::Selection, 0, fits.error()});
  }
  Session session(options, argc, argv, streams, errors);
  const std::expected<RunEnding, RunError> ending = session.run(checks);
  if (!ending) return refused(ending.error());
  return exit_status(*ending);
}

}  // namespace

int run_harness(std::span<const vexa_testkit::Registration* const> table, int argc,
                const char* const* argv) {
  // First of all: a signal from here on waits for the run to take it.
  const BlockedRunSignals signals;
  // No exception may end the run without a verdict.
  try {
    return run(table, argc, argv);
  } catch (const std::exception& error) {
    static_cast<void>(write_all(STDERR_FILENO, fmt::format("{}\n", error.what())));
  } catch (...) {
    static_cast<void>(write_all(STDERR_FILENO, "the harness stopped on an unknown exception\n"));
  }
  return exit_status(RunError{.kind = RunErrorKind::Internal, .error_number = 0, .text = {}});
}

}  // namespace vexa_harness
