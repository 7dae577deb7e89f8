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
  StandardErrorCapture() : file_(std::tmpfile()), saved_(::dup(STDERR_FILENO)) {
    REQUIRE(file_ != nullptr);
    REQUIRE(saved_ >= 0);
    REQUIRE(::dup2(::fileno(file_), STDERR_FILENO) == STDERR_FILENO);
  }
  ~StandardErrorCapture() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    static_cast<void>(std::fclose(file_));
  }
  StandardErrorCapture(const StandardErrorCapture&) = delete;
  StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

  [[nodiscard]] std::string text() const {
    std::string captured(4096, '\0');
    const ssize_t size = ::pread(::fileno(file_), captured.data(), captured.size(), 0);
    captured.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    return captured;
  }

 private:
  std::FILE* file_;
  int saved_;
};

Result<void> passing_check(CaseRun&) { return {}; }
Result<void> failing_check(CaseRun&) { return std::unexpected(Error("binding has no slices")); }

// Leaves in the run the soak it was handed, so a test sees which run reached it.
Result<void> echoing_check(CaseRun& run) {
  run.examined = CasesExamined{.available = run.settings.soak, .walked = 0, .failed = {}};
  return {};
}

}  // namespace

TEST_CASE("a passing check's wrapper reports success and writes nothing", "[registration]") {
  StandardErrorCapture capture;
  CaseRun run;
  CHECK(check_wrapper<&passing_check>(run).has_value());
  CHECK(capture.text().empty());
}

TEST_CASE("a failing check's wrapper writes one Error line and reports status 1",
          "[registration]") {
  StandardErrorCapture capture;
  CaseRun run;
  const Outcome outcome = check_wrapper<&failing_check>(run);
  CHECK(capture.text() == "Error: binding has no slices\n");
  REQUIRE_FALSE(outcome.has_value());
  CHECK(outcome.error() ==
        "the test returned a termination value with a non-zero status code (1) which indicates "
        "a failure");
}

TEST_CASE("a wrapper hands its check the very run it is called with", "[registration]") {
  // Two runs, told apart by their settings: each comes back with its own.
  CaseRun plain;
  CaseRun soaked{.settings = {.only_case = std::nullopt, .soak = 7}, .examined = std::nullopt};
  CHECK(check_wrapper<&echoing_check>(soaked).has_value());
  CHECK(check_wrapper<&echoing_check>(plain).has_value());
  CHECK(soaked.examined == CasesExamined{.available = 7, .walked = 0, .failed = {}});
  CHECK(plain.examined == CasesExamined{.available = 1, .walked = 0, .failed = {}});
}
