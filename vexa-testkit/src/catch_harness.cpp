// Runs a registration table under Catch2: this file holds Catch2's implementation,
// so the executables that use it must not link another Catch2 main.
#define CATCH_CONFIG_RUNNER
#include <catch2/catch.hpp>

#include <string>

#include "vexa_testkit/fault.hpp"
#include "vexa_testkit/harness.hpp"

namespace vexa_testkit {
namespace {

// Reports a failure of the running check at a given place, the way Catch2's
// FAIL does, without stopping the run of the other checks.
void report_failure(const std::string& message, const char* file, std::size_t line) {
  Catch::AssertionHandler handler("FAIL", Catch::SourceLineInfo(file, line), Catch::StringRef(),
                                  Catch::ResultDisposition::ContinueOnFailure);
  handler.handleMessage(Catch::ResultWas::ExplicitFailure, message);
  handler.complete();
}

// Calls a registration's wrapper for Catch2. A check that stopped is reported
// at the assertion or fault that stopped it, not as an anonymous exception.
class RegistrationInvoker final : public Catch::ITestInvoker {
 public:
  explicit RegistrationInvoker(const Registration& registration) : registration_(registration) {}

  void invoke() const override {
    Outcome outcome;
    try {
      outcome = registration_.wrapper();
    } catch (const Fault& fault) {
      report_failure(with_context(fault.message(), fault.context()), fault.where().file_name(),
                     fault.where().line());
      return;
    }
    if (!outcome) {
      report_failure(outcome.error(), registration_.source.file, registration_.source.start_line);
    }
  }

 private:
  const Registration& registration_;
};

std::string tags_of(const Registration& registration) {
  std::string tags;
  // Catch2 knows no skipping: a skipped or build-only check is hidden, so it
  // runs only when named on the command line.
  if (registration.skip || registration.build_only) tags += "[.]";
  if (registration.expected == ExpectedOutcome::Failure) tags += "[!shouldfail]";
  return tags;
}

void register_table(std::span<const Registration* const> table) {
  for (const Registration* registration : table) {
    const std::string tags = tags_of(*registration);
    Catch::getMutableRegistryHub().registerTest(Catch::makeTestCase(
        new RegistrationInvoker(*registration), "",
        Catch::NameAndTags{Catch::StringRef(registration->name.data(), registration->name.size()),
                           Catch::StringRef(tags)},
        Catch::SourceLineInfo(registration->source.file, registration->source.start_line)));
  }
}

bool only_lists_or_explains(const Catch::ConfigData& data) {
  return data.showHelp || data.libIdentify || data.listTests || data.listTestNamesOnly ||
         data.listTags || data.listReporters;
}

// A name on the command line that selects nothing is a typo that must not pass.
bool selection_misses(Catch::Config& config) {
  const Catch::TestSpec& spec = config.testSpec();
  if (!spec.getInvalidArgs().empty()) return true;
  const auto matches = spec.matchesByFilter(Catch::getAllTestCasesSorted(config), config);
  for (const auto& match : matches) {
    if (match.tests.empty()) return true;
  }
  return false;
}

}  // namespace

int run_harness(std::span<const Registration* const> table, int argc, const char* const* argv) {
  register_table(table);
  Catch::Session session;
  if (session.applyCommandLine(argc, argv) != 0) return exit_failure;
  if (only_lists_or_explains(session.configData())) {
    // Catch2 returns the number of names listed here, not a verdict.
    static_cast<void>(session.run());
    return exit_success;
  }
  const bool misses = selection_misses(session.config());
  const int failures = session.run();
  return failures == 0 && !misses ? exit_success : exit_failure;
}

}  // namespace vexa_testkit
