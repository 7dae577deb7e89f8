#include <catch2/catch.hpp>

#include <unistd.h>

#include <cstdio>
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
