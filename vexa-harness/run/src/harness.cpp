#include "vexa_harness/harness.hpp"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "command_line/command_line.hpp"
#include "command_line/selection.hpp"
#include "in_process_run.hpp"
#include "progress_line.hpp"
#include "replay_line.hpp"
#include "report_file.hpp"
#include "reports/finished_run.hpp"
#include "reports/reporter.hpp"
#include "run_signals.hpp"
#include "supervisor.hpp"
#include "time_limit.hpp"
#include "write_all.hpp"

namespace vexa_harness {
namespace {

// About a second: long enough to shrink any case of our checks to its
// smallest, short enough that a failing run is not noticeably slower.
constexpr std::chrono::seconds default_shrink_budget{1};

// Whether standard output and error were open when the run started. A closed
// one is held by /dev/null for the run, so no file the harness opens takes its
// number and is written to by mistake; the report still counts as lost.
struct StandardStreams {
  bool output_open = true;
  bool error_open = true;
};

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

StandardStreams hold_standard_streams() {
  StandardStreams streams{.output_open = is_open(STDOUT_FILENO),
                          .error_open = is_open(STDERR_FILENO)};
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (is_open(fd)) continue;
    // Should /dev/null not open, the number stays closed and the stream
    // counts as closed; dup2 onto a closed number cannot fail.
    const int held = ::open("/dev/null", O_RDWR);
    if (held >= 0 && held != fd) {
      static_cast<void>(::dup2(held, fd));
      static_cast<void>(::close(held));
    }
  }
  return streams;
}

// Writes to standard error; a closed or full one fails the run rather than
// ending it on a signal.
class ErrorStream {
 public:
  explicit ErrorStream(bool open) : open_(open) {}
  void write(std::string_view text) {
    if (text.empty()) return;
    if (!open_ || !write_all(STDERR_FILENO, text)) failed_ = true;
  }
  void line(std::string_view text) { write(fmt::format("{}\n", text)); }
  [[nodiscard]] bool failed() const { return failed_; }

 private:
  bool open_;
  bool failed_ = false;
};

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

std::uint32_t available_cpus() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (::sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 1;
  return static_cast<std::uint32_t>(std::max(1, CPU_COUNT(&cpus)));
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

SupervisorPlan plan_of(const RunOptions& options,
                       std::span<const vexa_testkit::Registration* const> checks) {
  const std::uint32_t soak = options.soak.value_or(1);
  // A run of the default cases lasts milliseconds, and a second worker costs
  // it more than it saves: its fork, the pages it copies, a CPU the first
  // worker and the harness compete for. A soak runs long enough for one worker
  // per CPU to pay.
  const bool soaks = soak > 1 || options.soak_for;
  const std::uint32_t workers = std::clamp<std::uint32_t>(
      options.jobs.value_or(soaks ? available_cpus() : 1), 1,
      static_cast<std::uint32_t>(std::max<std::size_t>(checks.size(), 1)));
  return SupervisorPlan{
      .checks = checks,
      .settings = {.only_case = options.only_case,
                   .soak = soak,
                   .shrink_budget =
                       options.no_shrink ? std::chrono::nanoseconds::zero() : default_shrink_budget,
                   .beacon = nullptr,
                   .shard = options.shard.value_or(vexa_testkit::Shard{}),
                   .soak_for = options.soak_for},
      .workers = workers,
      .time_limit = check_time_limit(soak, options.soak_for, options.timeout_seconds),
      .abort_after = options.abort_after};
}

int run(std::span<const vexa_testkit::Registration* const> table,
        std::span<const ReporterRow> reporter_rows, int argc, const char* const* argv) {
  const auto started = std::chrono::system_clock::now();
  const StandardStreams streams = hold_standard_streams();
  ErrorStream errors(streams.error_open);
  // Standard output written whole, or the run fails: a lost report is no pass.
  const auto write_output = [&](std::string_view text, int fd, std::string_view place) {
    if ((fd == STDOUT_FILENO && !streams.output_open) || !write_all(fd, text)) {
      errors.line(fmt::format("the report could not be written completely to {}", place));
      return false;
    }
    return true;
  };
  const auto status = [&](int wanted) { return errors.failed() ? exit_failure : wanted; };

  const std::vector<std::string_view> reporters = reporter_names(reporter_rows);
  const std::expected<RunOptions, std::string> parsed = parse_command_line(argc, argv, reporters);
  if (!parsed) {
    errors.line(parsed.error());
    return exit_failure;
  }
  const RunOptions& options = *parsed;
  if (options.help) {
    const bool written = write_output(help_text(program_name(argc, argv), reporters), STDOUT_FILENO,
                                      "standard output");
    return status(written ? exit_success : exit_failure);
  }

  const std::expected<std::vector<std::size_t>, std::string> chosen =
      select_checks(table, options.selection);
  if (!chosen) {
    errors.write(chosen.error());
    return exit_failure;
  }
  std::vector<const vexa_testkit::Registration*> checks;
  for (const std::size_t index : run_order(table, *chosen, options.order, options.rng_seed)) {
    checks.push_back(table[index]);
  }
  if (options.listing != Listing::None) {
    const bool written =
        write_output(options.listing == Listing::Reporters
                         ? reporters_listing(reporter_rows)
                         : listing_text(options.listing, checks, !options.selection.empty()),
                     STDOUT_FILENO, "standard output");
    return status(written ? exit_success : exit_failure);
  }
  if (const std::expected<void, std::string> fits = check_case_options(options, checks); !fits) {
    errors.line(fits.error());
    return exit_failure;
  }
  std::expected<ReportFile, std::string> target = ReportFile::open(options.output_file);
  if (!target) {
    errors.line(target.error());
    return exit_failure;
  }

  const SupervisorPlan plan = plan_of(options, checks);
  // The run in this process has no loop to draw from, and a debugger owns the terminal.
  std::optional<ProgressLine> progress;
  if (!options.in_process && draws_progress(options.progress, streams)) {
    progress.emplace(STDERR_FILENO);
  }
  // A run in this process is a program under a debugger: Ctrl-C acts on it.
  if (options.in_process) BlockedRunSignals::release_interrupts();
  const std::expected<SupervisedRun, std::string> supervised =
      options.in_process ? run_in_process(plan)
                         : run_supervised(plan, progress ? &*progress : nullptr);
  // Gone before anything else reaches standard error, and before the report.
  if (progress) progress->erase();
  if (!supervised) {
    errors.line(supervised.error());
    return exit_failure;
  }

  FinishedRun finished{.program = program_name(argc, argv),
                       .checks = {},
                       .elapsed = supervised->elapsed,
                       .started = started,
                       .hostname = host_name(),
                       .show_durations = options.show_durations,
                       .counts_cases = options.soak || options.soak_for || options.shard,
                       .shard = options.shard,
                       .interrupted_by = supervised->interrupted_by};
  // A case found past the default ones, or in a shard, is not where a default
  // run would meet it: its failure names the command that replays it alone.
  const bool names_replays = options.soak || options.soak_for || options.shard;
  bool failed = false;
  bool ran_any = false;
  for (const CheckRecord& record : supervised->records) {
    // What a check wrote goes to standard error, in run order, each check's
    // in one piece: the report on standard output stays the report.
    errors.write(record.captured_output + record.captured_error);
    failed = failed || is_failure(record.outcome);
    ran_any = ran_any || !std::holds_alternative<NotRun>(record.outcome);
    finished.checks.push_back({.registration = checks[record.check], .record = record});
    if (names_replays) add_replay_line(finished.checks.back(), invoked_as(argc, argv));
  }
  // The command line took only the table's names.
  const ReporterRow& reporter = *find_reporter(reporter_rows, options.reporter);
  bool written = write_output(reporter.report(finished), target->fd(), target->place());
  if (written && !target->finish()) {
    errors.line(fmt::format("the report could not be written completely to {}", target->place()));
    written = false;
  }
  if (supervised->interrupted_by)
    return 128 + *supervised->interrupted_by;  // NOLINT(bugprone-unchecked-optional-access): tested
                                               // on this line
  if (!written || failed || errors.failed() || (options.warn_no_tests && !ran_any)) {
    return exit_failure;
  }
  return exit_success;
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
  return exit_failure;
}

int run_harness(std::span<const vexa_testkit::Registration* const> table, int argc,
                const char* const* argv) {
  return run_harness(table, reporter_table(), argc, argv);
}

}  // namespace vexa_harness
