/*
 * Checks how a test function becomes a registered check: its wrappers, its registration record and
 * the rule for which registrations run. Small fixture checks with known outcomes are passed as
 * template arguments, and the tests compare the returned outcome, the bytes written to standard
 * error and the run that was handed over. Tests that look at output must create the capture before
 * calling the wrapper and read it while it still lives.
 */
#include <catch2/catch.hpp>

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "vexa_testkit/registration.hpp"

using namespace vexa_testkit;

namespace {

// Captures what is written to file descriptor 2 while it lives: the wrapper
// writes there directly, as a harness capturing a check's output sees it.
class StandardErrorCapture {
 public:
  // The duplicate keeps the original descriptor 2 reachable after it is redirected, so the
  // destructor can put it back.
  StandardErrorCapture() : file_(std::tmpfile()), saved_(::dup(STDERR_FILENO)) {
    REQUIRE(file_ != nullptr);
    REQUIRE(saved_ >= 0);
    REQUIRE(::dup2(::fileno(file_), STDERR_FILENO) == STDERR_FILENO);
  }
  ~StandardErrorCapture() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    // Closed last, once descriptor 2 no longer refers to it; closing also deletes the temporary
    // file.
    static_cast<void>(std::fclose(file_));
  }
  // A copy would restore and close the same descriptors a second time.
  StandardErrorCapture(const StandardErrorCapture&) = delete;
  StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

  [[nodiscard]] std::string text() const {
    std::string captured(4096, '\0');
    // Descriptor 2 shares its file offset with this file. A positioned read from 0 leaves that
    // offset alone, so later writes still append; at most 4096 bytes are returned.
    const ssize_t size = ::pread(::fileno(file_), captured.data(), captured.size(), 0);
    // An empty file gives 0 and a failed read -1; both become an empty string.
    captured.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    return captured;
  }

 private:
  std::FILE* file_;
  int saved_;
};

Result<void> passing_check() { return {}; }
Result<void> failing_check() { return std::unexpected(Error("binding has no slices")); }

// Leaves in the run the soak it was handed, so a test sees which run reached it.
Result<void> echoing_check(CaseRun& run) {
  run.examined = CasesExamined{.available = run.settings.soak, .walked = 0, .failed = {}};
  return {};
}

// Fails unless it is handed a plain run, as a check's no-argument form hands it.
Result<void> plain_run_check(CaseRun& run) {
  if (run.settings != CaseSettings{} || run.examined) {
    return std::unexpected(Error("not a plain run"));
  }
  return {};
}

}  // namespace

TEST_CASE("a passing check's wrapper reports success and writes nothing", "[registration]") {
  StandardErrorCapture capture;
  CHECK(check_wrapper<&passing_check>().has_value());
  CHECK(capture.text().empty());
}

TEST_CASE("a failing check's wrapper writes one Error line and reports status 1",
          "[registration]") {
  StandardErrorCapture capture;
  const Outcome outcome = check_wrapper<&failing_check>();
  CHECK(capture.text() == "Error: binding has no slices\n");
  // Stops the test here on success, because reading the error below needs an outcome that holds
  // one.
  REQUIRE_FALSE(outcome.has_value());
  CHECK(outcome.error() ==
        "the test returned a termination value with a non-zero status code (1) which indicates "
        "a failure");
}

TEST_CASE("a case wrapper hands its check the very run it is called with", "[registration]") {
  // Two runs, told apart by their settings: each comes back with its own.
  CaseRun plain;
  // Soak 7 differs from the default 1, so the two results below, 7 and 1, would expose a mixed-up
  // run.
  CaseRun soaked{.settings = {.only_case = std::nullopt, .soak = 7}, .examined = std::nullopt};
  CHECK(case_wrapper<&echoing_check>(soaked).has_value());
  CHECK(case_wrapper<&echoing_check>(plain).has_value());
  CHECK(soaked.examined == CasesExamined{.available = 7, .walked = 0, .failed = {}});
  CHECK(plain.examined == CasesExamined{.available = 1, .walked = 0, .failed = {}});
}

TEST_CASE("a seeded check's registration runs its default cases through its wrapper",
          "[registration]") {
  // Being constexpr, this also requires that a registration can be built at compile time.
  constexpr Registration registration =
      seeded_unit_test<&plain_run_check>("fixture::plain", {"f.cpp", 3, 14}, 5);
  CHECK(registration.wrapper().has_value());
  CHECK(registration.case_wrapper != nullptr);
  CHECK(registration.case_count == 5);
  CHECK(default_run<&plain_run_check>().has_value());
  // Choosing case 2 makes the settings differ from the default, so the fixture's error proves that
  // the replay's settings reached it.
  CaseRun replay{.settings = {.only_case = 2}, .examined = std::nullopt};
  CHECK_FALSE(registration.case_wrapper(replay).has_value());
}

TEST_CASE("only a unit test that is neither build-only nor expected not to build runs",
          "[registration]") {
  struct Row {
    const char* what;
    void (*mark)(Registration&);
    bool runs;
  };
  // Each marked row changes a single field of a plain unit test, so a wrong answer points to that
  // field.
  const Row rows[] = {
      {"a plain unit test", [](Registration&) {}, true},
      {"skipped", [](Registration& check) { check.skip = true; }, true},
      {"expected to fail", [](Registration& check) { check.expected = ExpectedOutcome::Failure; },
       true},
      {"build-only", [](Registration& check) { check.build_only = true; }, false},
      {"expected not to build", [](Registration& check) { check.expected_build_failure = true; },
       false},
      {"an integration test", [](Registration& check) { check.kind = CheckKind::IntegrationTest; },
       false},
      {"a doc test", [](Registration& check) { check.kind = CheckKind::DocTest; }, false},
  };
  for (const Row& row : rows) {
    CAPTURE(row.what);
    // Built anew for each row, so marks do not add up.
    Registration check =
        unit_test("fixture::marked", {"f.cpp", 1, 1}, &check_wrapper<&passing_check>);
    row.mark(check);
    CHECK(runnable(check) == row.runs);
  }
}
