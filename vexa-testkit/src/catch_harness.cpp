// Runs a registration table under Catch2: this file holds Catch2's implementation,
// so the executables that use it must not link another Catch2 main.
#define CATCH_CONFIG_RUNNER
#include <catch2/catch.hpp>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "check_pool.hpp"
#include "check_run.hpp"
#include "reporters.hpp"
#include "selection.hpp"
#include "vexa_testkit/harness.hpp"

namespace vexa_testkit {
namespace {

using detail::CheckRun;
using detail::RunLog;

// Records an assertion of the running check at a given place, the way Catch2's
// SUCCEED and FAIL do, without stopping the run of the other checks.
void report_assertion(Catch::ResultWas::OfType type, const std::string& message, const char* file,
                      std::size_t line) {
  Catch::AssertionHandler handler(type == Catch::ResultWas::Ok ? "SUCCEED" : "FAIL",
                                  Catch::SourceLineInfo(file, line), Catch::StringRef(),
                                  Catch::ResultDisposition::ContinueOnFailure);
  handler.handleMessage(type, message);
  handler.complete();
}

// Hands one run of a check to Catch2. A check that passed records what it
// established, so that a report counts it and `-w NoAssertions` holds; one that
// stopped is reported at the assertion or fault that stopped it.
void report_run(const Registration& registration, const CheckRun& run) {
  std::visit(
      [&](const auto& end) {
        using End = std::decay_t<decltype(end)>;
        if constexpr (std::is_same_v<End, detail::Passed>) {
          report_assertion(Catch::ResultWas::Ok, "the check returned success",
                           registration.source.file, registration.source.start_line);
        } else if constexpr (std::is_same_v<End, detail::Failed>) {
          report_assertion(Catch::ResultWas::ExplicitFailure, end.message, end.file, end.line);
        } else {
          static_assert(std::is_same_v<End, detail::Escaped>);
          std::rethrow_exception(end.exception);
        }
      },
      run.end);
}

// Reports one check to Catch2 when Catch2 runs it: the check itself may have
// run already, on a worker; what it wrote to standard error comes out here, so
// that Catch2 files it with this check.
class RegistrationInvoker final : public Catch::ITestInvoker {
 public:
  RegistrationInvoker(const Registration& registration, detail::CheckPool& pool, std::size_t index,
                      RunLog& log, bool counts_cases)
      : registration_(registration),
        pool_(pool),
        index_(index),
        log_(log),
        counts_cases_(counts_cases) {}

  void invoke() const override {
    const CheckRun run = pool_.take(index_);
    detail::CheckFigures figures{.seconds = std::chrono::duration<double>(run.duration).count(),
                                 .cases = std::nullopt};
    if (counts_cases_ && run.cases) figures.cases = run.cases->walked;
    log_.record(registration_.name, figures);
    // One insertion, as the wrapper would have made it.
    if (!run.error_lines.empty()) std::cerr << run.error_lines;
    report_run(registration_, run);
  }

 private:
  const Registration& registration_;
  detail::CheckPool& pool_;
  std::size_t index_;
  RunLog& log_;
  bool counts_cases_;
};

// Stands in for a check while the command line is matched against it.
class NotRun final : public Catch::ITestInvoker {
 public:
  void invoke() const override {}
};

Catch::TestCase test_case_of(const Registration& registration, Catch::ITestInvoker* invoker,
                             bool visible) {
  std::string tags;
  // Catch2 knows no skipping: a skipped or build-only check is hidden, so it
  // runs only when named on the command line.
  if (!visible) tags += "[.]";
  if (registration.expected == ExpectedOutcome::Failure) tags += "[!shouldfail]";
  return Catch::makeTestCase(
      invoker, "",
      Catch::NameAndTags{Catch::StringRef(registration.name.data(), registration.name.size()),
                         Catch::StringRef(tags)},
      Catch::SourceLineInfo(registration.source.file, registration.source.start_line));
}

// The checks that the command line selects, in table order, taking the names
// off Catch2's command line: Catch2 would join separate names with "and", and
// says nothing of an exclusion that misses. Nothing, having said why on
// standard error, when an item selects nothing or nothing is left to run.
std::optional<std::vector<const Registration*>> selected_checks(
    std::span<const Registration* const> table, Catch::ConfigData& data) {
  std::vector<Catch::TestCase> candidates;
  candidates.reserve(table.size());
  for (const Registration* registration : table) {
    candidates.push_back(
        test_case_of(*registration, new NotRun, !registration->skip && !registration->build_only));
  }
  const std::vector<std::string> items = detail::selection_items(data.testsOrTags);
  const detail::Selection selection = detail::select_checks(candidates, items);
  for (const std::string& item : selection.unmatched) {
    fmt::print(stderr, "no check matches '{}'\n", item);
  }
  if (!selection.unmatched.empty()) return std::nullopt;
  if (selection.chosen.empty() && !items.empty()) {
    fmt::print(stderr, "the command line leaves no check to run\n");
    return std::nullopt;
  }
  data.testsOrTags.clear();
  std::vector<const Registration*> chosen;
  chosen.reserve(selection.chosen.size());
  for (const std::size_t index : selection.chosen) chosen.push_back(table[index]);
  return chosen;
}

// Registers exactly the selected checks with Catch2, in table order. Chosen by
// name, a hidden check runs, so each is registered visible. With
// `counts_cases`, each check's report says how many cases it examined.
void register_checks(std::span<const Registration* const> checks, detail::CheckPool& pool,
                     RunLog& log, bool counts_cases) {
  for (std::size_t index = 0; index < checks.size(); ++index) {
    Catch::getMutableRegistryHub().registerTest(test_case_of(
        *checks[index], new RegistrationInvoker(*checks[index], pool, index, log, counts_cases),
        true));
  }
}

// The run of the one check whose case `--case` replays, made before the report
// starts: a case the check does not have refuses the command line rather than
// failing the check. Nothing, having said why on standard error, when the
// command line does not select exactly one check or that check has no such case.
std::optional<CheckRun> replayed_run(std::span<const Registration* const> checks,
                                     const CaseSettings& settings) {
  const std::uint32_t number = settings.only_case.value_or(0);
  if (checks.size() != 1) {
    fmt::print(stderr,
               "--case {} needs exactly one check selected, and the command line selects "
               "{}\n",
               number, checks.size());
    return std::nullopt;
  }
  const Registration& check = *checks.front();
  CheckRun run = detail::run_check(check, settings);
  if (!run.cases) {
    fmt::print(stderr, "--case {}: {} has no numbered cases\n", number, check.name);
    return std::nullopt;
  }
  if (number >= run.cases->available) {
    fmt::print(stderr, "--case {} is past the last case of {}, which has {}\n", number, check.name,
               run.cases->available);
    return std::nullopt;
  }
  return run;
}

// A whole decimal number that fits 32 bits, or nothing.
std::optional<std::uint32_t> whole_number(const std::string& text) {
  std::uint32_t value = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, problem] = std::from_chars(text.data(), end, value);
  if (text.empty() || problem != std::errc{} || stop != end) return std::nullopt;
  return value;
}

// Catch2 aborts the process when its output file cannot be opened; a run must
// instead end with a verdict and a reason.
bool output_file_opens(const std::string& path) {
  // Catch2's own names for standard streams and the debugger start with '%'.
  if (path.empty() || path.starts_with('%')) return true;
  std::FILE* const file = std::fopen(path.c_str(), "a");
  if (file == nullptr) {
    const int reason = errno;
    fmt::print(stderr, "cannot open the report file '{}': {}\n", path, std::strerror(reason));
    return false;
  }
  static_cast<void>(std::fclose(file));
  return true;
}

// A report that did not reach its reader in full fails the run, whatever the
// checks did.
bool report_written(std::ostream& report, const std::string& where) {
  report.flush();
  if (report.good()) return true;
  fmt::print(stderr, "the report could not be written completely to {}\n", where);
  return false;
}

bool only_lists_or_explains(const Catch::ConfigData& data) {
  return data.showHelp || data.libIdentify || data.listTests || data.listTestNamesOnly ||
         data.listTags || data.listReporters;
}

}  // namespace

namespace detail {

std::string console_layout(const std::string& message) {
  std::ostringstream laid_out;
  laid_out << Catch::Column(message).indent(2);
  return laid_out.str();
}

}  // namespace detail

int run_harness(std::span<const Registration* const> table, int argc, const char* const* argv) {
  using Catch::clara::Opt;
  using Catch::clara::ParseResultType;
  using Catch::clara::ParserResult;
  Catch::Session session;
  unsigned jobs = 0;  // 0: the default, one per CPU
  std::optional<std::uint32_t> only_case;
  std::uint32_t soak = 0;  // 0: not asked for
  bool no_shrink = false;
  // Added in place: each `|` of Catch2's parser copies every option before it,
  // a cost every run pays at start-up.
  Catch::clara::Parser cli = session.cli();
  cli |= Opt(
      [&](unsigned chosen) {
        if (chosen == 0) return ParserResult::runtimeError("--jobs must be at least 1");
        jobs = chosen;
        return ParserResult::ok(ParseResultType::Matched);
      },
      "jobs")["-j"]["--jobs"](
      "how many checks run at the same time (default: one per CPU; 1 runs them one after "
      "another)");
  cli |= Opt(
      [&](const std::string& text) {
        only_case = whole_number(text);
        if (!only_case) {
          return ParserResult::runtimeError("--case takes a case number, not '" + text + "'");
        }
        return ParserResult::ok(ParseResultType::Matched);
      },
      "number")["--case"](
      "run only this case of the one selected check; the cases before it are drawn but not "
      "run");
  cli |= Opt(
      [&](const std::string& text) {
        const std::optional<std::uint32_t> times = whole_number(text);
        if (!times || *times == 0) {
          return ParserResult::runtimeError("--soak takes a whole number of at least 1, not '" +
                                            text + "'");
        }
        soak = *times;
        return ParserResult::ok(ParseResultType::Matched);
      },
      "times")["--soak"](
      "run every selected check with this many times its number of cases, and report how "
      "many it examined");
  cli |=
      Opt(no_shrink)["--no-shrink"]("do not look for a smaller failing variant of a failed case");
  session.cli(cli);
  if (session.applyCommandLine(argc, argv) != 0) return exit_failure;
  Catch::ConfigData& data = session.configData();
  if (data.showHelp || data.libIdentify) {
    return report_written(std::cout, "standard output") ? exit_success : exit_failure;
  }

  const std::optional<std::vector<const Registration*>> checks = selected_checks(table, data);
  if (!checks) return exit_failure;
  if (!output_file_opens(data.outputFilename)) return exit_failure;
  const bool lists = only_lists_or_explains(data);

  // About a second: long enough to shrink any case of our checks to its
  // smallest, short enough that a failing run is not noticeably slower.
  constexpr std::chrono::seconds default_shrink_budget{1};
  const CaseSettings settings{
      .only_case = only_case,
      .soak = soak == 0 ? 1 : soak,
      .shrink_budget = no_shrink ? std::chrono::nanoseconds::zero() : default_shrink_budget};
  std::optional<CheckRun> replayed;
  if (only_case && !lists) {
    replayed = replayed_run(*checks, settings);
    if (!replayed) return exit_failure;
  }

  // Both live until the run's reporter is gone: the invokers and reporters use them.
  RunLog log;
  const unsigned pool_jobs =
      lists || replayed ? 1 : (jobs != 0 ? jobs : detail::default_jobs(checks->size()));
  detail::CheckPool pool(*checks, pool_jobs, settings);
  if (replayed) pool.put(0, *std::move(replayed));
  register_checks(*checks, pool, log, soak != 0);
  if (!lists) data.reporterName = detail::harness_reporter(data.reporterName, log);

  int failures = 0;
  try {
    failures = session.run();
  } catch (const std::exception& error) {
    fmt::print(stderr, "{}\n", error.what());
    return exit_failure;
  }
  const std::string report_place =
      data.outputFilename.empty() ? "standard output" : "'" + data.outputFilename + "'";
  const bool written = report_written(session.config().stream(), report_place) &&
                       report_written(std::cout, "standard output");
  if (!written) return exit_failure;
  // Catch2 returns the number of names listed here, not a verdict.
  if (lists) return exit_success;
  return failures == 0 ? exit_success : exit_failure;
}

}  // namespace vexa_testkit
