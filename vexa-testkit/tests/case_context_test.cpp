/*
 * Checks how run_case ties a case's description to its outcome: a thrown Fault and a returned
 * Error both keep their own text and gain the description as context. The last test follows such
 * an error into report_check_result, where the context joins the message.
 */
#include <catch2/catch.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "vexa_testkit/case_context.hpp"
#include "vexa_testkit/checked.hpp"
#include "vexa_testkit/registration.hpp"

using namespace vexa_testkit;

TEST_CASE("a passing case is never described", "[case]") {
  int descriptions = 0;
  const Result<void> result = run_case(
      [&] {
        ++descriptions;
        return std::string("case 0");
      },
      []() -> Result<void> { return {}; });
  CHECK(result.has_value());
  CHECK(descriptions == 0);
}

TEST_CASE("a stopped case names itself after the fault's text", "[case]") {
  try {
    (void)run_case([] { return std::string("case 17: rows 3, columns 48"); },
                   []() -> Result<void> {
                     // The sum needs 33 bits, so checked_add throws here and the return below is
                     // not reached.
                     const std::uint32_t sum = checked_add(4294967295u, 1u);
                     return sum == 0 ? Result<void>{} : std::unexpected(Error("unreachable"));
                   });
    FAIL("no fault");
  } catch (const Fault& fault) {
    CHECK(fault.message() == "attempt to add with overflow");
    // The whole list is compared, so the description must be added exactly once.
    CHECK(fault.context() == std::vector<std::string>{"case 17: rows 3, columns 48"});
  }
}

TEST_CASE("a failing case's error keeps its message and carries the case", "[case]") {
  const Result<void> result =
      run_case([] { return std::string("case 4: count 9"); },
               []() -> Result<void> { return std::unexpected(Error("binding has no slices")); });
  // The error is read below only once this has shown that there is one; REQUIRE ends the test
  // otherwise.
  REQUIRE_FALSE(result.has_value());
  // The debugging form leaves the context out.
  CHECK(debug_form(result.error()) == "binding has no slices");
  CHECK(result.error().context() == std::vector<std::string>{"case 4: count 9"});

  // The wrapper's failure message names the case on a line of its own.
  const Outcome outcome = report_check_result(result);
  REQUIRE_FALSE(outcome.has_value());
  CHECK(outcome.error() ==
        "the test returned a termination value with a non-zero status code (1) which indicates "
        "a failure\ncase 4: count 9");
}
