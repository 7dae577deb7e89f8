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
#include "platform/interruptible_io.hpp"
#include "platform/run_signals.hpp"
#include "platform/signal_events.hpp"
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
  Session(const RunOptions& options, std::span<const ReporterRow> reporters, int argc,
          const char* const* argv, const StandardStreams& streams,
          const std::expected<SignalEvents, RunError>& events, InterruptibleIo& io,
          ErrorStream& errors)
      : options_(options),
        reporters_(reporters),
        argc_(argc),
        argv_(argv),
        streams_(streams),
        events_(events),
        io_(io),
        errors_(errors) {}

  [[nodiscard]] std::expected<RunEnding, RunError> run(
      std::span<const vexa_testkit::Registration* const> checks) {
    std::expected<ReportFile, RunError> target =
        ReportFile::open(options_.output_file, streams_, io_);
    if (!target) {
      // Cut short while it waited for a FIFO's reader: no report can be written.
      if (const std::optional<int> signal = io_.interrupted_by()) return interrupted(*signal);
      return std::unexpected(target.error());
    }
    const RunPlan plan = plan_of(options_, checks);
    RunLedger ledger(plan);
    const auto started = std::chrono::system_clock::now();
    // The run in this process has no loop to draw from, and a debugger owns the terminal.
    std::optional<ProgressLine> progress;
    if (!options_.in_process && draws_progress(options_.progress, streams_)) {
      progress.emplace(STDERR_FILENO, io_);
    }
    std::unique_ptr<Executor> executor;
    if (options_.in_process) {
      // A run in this process is a program under a debugger: Ctrl-C acts on it.
      BlockedRunSignals::release_interrupts();
      executor = std::make_unique<InProcessExecutor>();
    } else {
      if (!events_) return std::unexpected(events_.error());
      executor = std::make_unique<WorkerExecutor>(*events_, progress ? &*progress : nullptr);
    }
    const std::expected<std::optional<int>, RunError> interrupted = executor->run(ledger);
    // Gone before anything else reaches standard error, and before the report.
    if (progress) progress->erase();
    if (!interrupted) return std::unexpected(interrupted.error());
    // The checks an interrupt kept from starting were stopped; those the
    // allowed failures had kept from starting were not run, interrupt or none.
    if (const std::optional<int> signal = *interrupted) io_.note_interrupt(*signal);
    if (interrupted->has_value() && ledger.takes_checks()) {
      ledger.close(Stopped{});
    } else {
      ledger.close(NotRun{});
    }
    return report(std::move(ledger).take(), checks, started, *target);
  }

 private:
  static RunEnding interrupted(int signal) {
    RunEnding ending;
    ending.interrupted_by = signal;
    return ending;
  }

  RunEnding report(LedgerRecords books, std::span<const vexa_testkit::Registration* const> checks,
                   std::chrono::system_clock::time_point started, ReportFile& target) {
    const std::optional<int> interrupted_by = io_.interrupted_by();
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
    const ReporterRow& reporter = *find_reporter(reporters_, options_.reporter);
    const bool written = target.write(reporter.report(finished), io_) && target.finish();
    if (!written) report_lost(errors_, target.place());
    ending.output_lost = !written || errors_.failed();
    // An interrupt that cut the output short ends the run as one that cut the
    // checks short does.
    ending.interrupted_by = io_.interrupted_by();
    return ending;
  }

  const RunOptions& options_;
  std::span<const ReporterRow> reporters_;
  int argc_;
  const char* const* argv_;
  const StandardStreams& streams_;
  const std::expected<SignalEvents, RunError>& events_;
  InterruptibleIo& io_;
  ErrorStream& errors_;
};

// The command line's answer without a run (help, a listing), or the run's.
int run(std::span<const vexa_testkit::Registration* const> table,
        std::span<const ReporterRow> reporter_rows, int argc, const char* const* argv) {
  const StandardStreams streams = hold_standard_streams();
  // The run's signals as events, for the dispatcher's loop and for every call
  // of the run's own that may wait: none of them holds a signal back.
  const std::expected<SignalEvents, RunError> events = SignalEvents::open();
  InterruptibleIo io(events ? &*events : nullptr);
  ErrorStream errors(streams.error_open, io);
  const auto refused = [&](const RunError& error) {
    errors.line(error.text);
    return exit_status(error);
  };
  const auto answered = [&](const std::string& text) {
    const bool written = write_output(text, streams, io, errors);
    RunEnding ending;
    ending.output_lost = !written || errors.failed();
    ending.interrupted_by = io.interrupted_by();
    return exit_status(ending);
  };

  const std::vector<std::string_view> reporters = reporter_names(reporter_rows);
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
  if (options.listing == Listing::Reporters) return answered(reporters_listing(reporter_rows));
  if (options.listing != Listing::None) {
    return answered(listing_text(options.listing, checks, !options.selection.empty()));
  }
  if (const std::expected<void, std::string> fits = check_case_options(options, checks); !fits) {
    return refused(RunError{RunErrorKind::Selection, 0, fits.error()});
  }
  Session session(options, reporter_rows, argc, argv, streams, events, io, errors);
  const std::expected<RunEnding, RunError> ending = session.run(checks);
  if (!ending) return refused(ending.error());
  return exit_status(*ending);
}

}  // namespace

int run_harness(std::span<const vexa_testkit::Registration* const> table,
                std::span<const ReporterRow> reporters, int argc, const char* const* argv) {
  // First of all: a signal from here on waits for the run to take it.
  const BlockedRunSignals signals;
  // No exception may end the run without a verdict.
  try {
    return run(table, reporters, argc, argv);
  } catch (const std::exception& error) {
    static_cast<void>(write_all(STDERR_FILENO, fmt::format("{}\n", error.what())));
  } catch (...) {
    static_cast<void>(write_all(STDERR_FILENO, "the harness stopped on an unknown exception\n"));
  }
  return exit_status(RunError{.kind = RunErrorKind::Internal, .error_number = 0, .text = {}});
}

int run_harness(std::span<const vexa_testkit::Registration* const> table, int argc,
                const char* const* argv) {
  return run_harness(table, reporter_table(), argc, argv);
}

}  // namespace vexa_harness
