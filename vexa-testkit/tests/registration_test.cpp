#include <catch2/catch.hpp>

#include <iostream>
#include <sstream>
#include <string>

#include "vexa_testkit/registration.hpp"

using namespace vexa_testkit;

namespace {

// Captures what is written to std::cerr while it lives.
class CerrCapture {
 public:
  CerrCapture() : previous_(std::cerr.rdbuf(captured_.rdbuf())) {}
  ~CerrCapture() { std::cerr.rdbuf(previous_); }
  CerrCapture(const CerrCapture&) = delete;
  CerrCapture& operator=(const CerrCapture&) = delete;
  [[nodiscard]] std::string text() const { return captured_.str(); }

 private:
  std::ostringstream captured_;
  std::streambuf* previous_;
};

Result<void> passing_check() { return {}; }
Result<void> failing_check() { return std::unexpected(Error("binding has no slices")); }

}  // namespace

TEST_CASE("a passing check's wrapper reports success and writes nothing", "[registration]") {
  CerrCapture capture;
  CHECK(check_wrapper<&passing_check>().has_value());
  CHECK(capture.text().empty());
}

TEST_CASE("a failing check's wrapper writes one Error line and reports status 1",
          "[registration]") {
  CerrCapture capture;
  const Outcome outcome = check_wrapper<&failing_check>();
  CHECK(capture.text() == "Error: binding has no slices\n");
  REQUIRE_FALSE(outcome.has_value());
  CHECK(outcome.error() ==
        "the test returned a termination value with a non-zero status code (1) which indicates "
        "a failure");
}

TEST_CASE("a capturing thread's wrappers append their Error lines to it, not standard error",
          "[registration]") {
  CerrCapture capture;
  std::string lines;
  {
    const ErrorLineCapture captured(lines);
    CHECK_FALSE(check_wrapper<&failing_check>().has_value());
    CHECK(check_wrapper<&passing_check>().has_value());
  }
  CHECK(lines == "Error: binding has no slices\n");
  CHECK(capture.text().empty());
  // Once the capture ends, lines go to standard error again.
  CHECK_FALSE(check_wrapper<&failing_check>().has_value());
  CHECK(capture.text() == "Error: binding has no slices\n");
}
