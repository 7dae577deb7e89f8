// Runs a registration table under Catch2: this file holds Catch2's implementation,
// so the executables that use it must not link another Catch2 main.
#define CATCH_CONFIG_RUNNER
#include <catch2/catch.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "check_run.hpp"
#include "reporters.hpp"
#include "selection.hpp"
#include "vexa_testkit/harness.hpp"

namespace vexa_testkit {
namespace {

using detail::CheckRun;
using detail::RunTimes;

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

class RegistrationInvoker final : public Catch::ITestInvoker {
 public:
  RegistrationInvoker(const Registration& registration, RunTimes& times)
      : registration_(registration), times_(times) {}

  void invoke() const override {
    const CheckRun run = detail::run_check(registration_);
    times_.record(registration_.name, run.duration);
    report_run(registration_, run);
  }

 private:
  const Registration& registration_;
  RunTimes& times_;
};

Catch::TestCase test_case_of(const Registration& registration, RunTimes& times, bool visible) {
  std::string tags;
  // Catch2 knows no skipping: a skipped or build-only check is hidden, so it
  // runs only when named on the command line.
  if (!visible) tags += "[.]";
  if (registration.expected == ExpectedOutcome::Failure) tags += "[!shouldfail]";
  return Catch::makeTestCase(
      new RegistrationInvoker(registration, times), "",
      Catch::NameAndTags{Catch::StringRef(registration.name.data(), registration.name.size()),
                         Catch::StringRef(tags)},
      Catch::SourceLineInfo(registration.source.file, registration.source.start_line));
}

// Registers with Catch2 exactly the checks that the command line selects, in
// table order, and takes the names off Catch2's command line: Catch2 would join
// separate names with "and", and says nothing of an exclusion that misses.
// Returns false, having said why on standard error, when a name or exclusion
// selects nothing or nothing is left to run.
bool register_selection(std::span<const Registration* const> table, Catch::ConfigData& data,
                        RunTimes& times) {
  std::vector<Catch::TestCase> candidates;
  candidates.reserve(table.size());
  for (const Registration* registration : table) {
    candidates.push_back(
        test_case_of(*registration, times, !registration->skip && !registration->build_only));
  }
  const std::vector<std::string> items = detail::selection_items(data.testsOrTags);
  const detail::Selection selection = detail::select_checks(candidates, items);
  for (const std::string& item : selection.unmatched) {
    fmt::print(stderr, "no check matches '{}'\n", item);
  }
  if (!selection.unmatched.empty()) return false;
  if (selection.chosen.empty() && !items.empty()) {
    fmt::print(stderr, "the command line leaves no check to run\n");
    return false;
  }
  for (const std::size_t index : selection.chosen) {
    // Chosen by name, a hidden check runs, so it is registered visible.
    Catch::getMutableRegistryHub().registerTest(test_case_of(*table[index], times, true));
  }
  data.testsOrTags.clear();
  return true;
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
  Catch::Session session;
  if (session.applyCommandLine(argc, argv) != 0) return exit_failure;
  Catch::ConfigData& data = session.configData();
  if (data.showHelp || data.libIdentify) {
    return report_written(std::cout, "standard output") ? exit_success : exit_failure;
  }

  // Lives until the run's reporter is gone: the invokers and reporters read it.
  RunTimes times;
  if (!register_selection(table, data, times)) return exit_failure;
  if (!output_file_opens(data.outputFilename)) return exit_failure;
  const bool lists = only_lists_or_explains(data);
  if (!lists) data.reporterName = detail::harness_reporter(data.reporterName, times);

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
