/*
 * Pins the text the assertion helpers produce: how values are printed, and what a Fault carries
 * when an assertion fails.
 */
#include <catch2/catch.hpp>

#include <cstdint>
#include <string>
#include <utility>

#include "vexa_testkit/assert.hpp"

using namespace vexa_testkit;

TEST_CASE("debugging forms of compared values", "[assert]") {
  CHECK(debug_form(std::uint16_t{65535}) == "65535");
  // An 8-bit value must print as a number, not as the character with that code.
  CHECK(debug_form(std::uint8_t{7}) == "7");
  CHECK(debug_form(std::uint64_t{18446744073709551615u}) == "18446744073709551615");
  CHECK(debug_form(std::pair<std::uint32_t, std::uint32_t>{3, 16}) == "(3, 16)");
}

TEST_CASE("a failed equality assertion shows both values, left first", "[assert]") {
  using Pair = std::pair<std::uint32_t, std::uint32_t>;
  CHECK_NOTHROW(assert_eq(Pair{3, 16}, Pair{3, 16}));
  // The failing call stands two lines below; a line put between them breaks the offset.
  const std::uint32_t line = __LINE__ + 2;
  try {
    assert_eq(Pair{3, 16}, Pair{3, 17});
    // FAIL throws an exception of Catch2's own, so the Fault handler does not swallow it.
    FAIL("no fault");
  } catch (const Fault& fault) {
    CHECK(fault.message() == "assertion `left == right` failed\n  left: (3, 16)\n right: (3, 17)");
    CHECK(fault.where().line() == line);
  }
}

TEST_CASE("a failed condition assertion quotes the condition", "[assert]") {
  CHECK_NOTHROW(assert_that(true, "x <= 1"));
  try {
    assert_that(false, "(observed - scalar).abs() <= 2.0e-5");
    FAIL("no fault");
  } catch (const Fault& fault) {
    CHECK(fault.message() == "assertion failed: (observed - scalar).abs() <= 2.0e-5");
  }
}
