/*
 * Checks how an Error is built from text or a typed error, and how checked_conversion and
 * value_or_context report failure as a returned error instead of throwing.
 */
#include <catch2/catch.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "vexa_testkit/error.hpp"

using namespace vexa_testkit;

namespace {

// A typed error of some other library: an Error takes over its message.
struct DiskFull {};
// error.hpp comes before this function, so it is found by argument-dependent lookup and must share
// a namespace with DiskFull.
std::string message(DiskFull) { return "disk is full"; }

}  // namespace

TEST_CASE("an error takes over the message of a typed error", "[error]") {
  CHECK(Error(DiskFull{}).message() == "disk is full");
  CHECK(debug_form(Error(IntegerConversionError{})) ==
        "out of range integral type conversion attempted");
  CHECK(debug_form(Error("binding has no slices")) == "binding has no slices");
}

TEST_CASE("checked conversion at the edges of the target type", "[error]") {
  const Error conversion(IntegerConversionError{});
  // Targets are tried at their largest value and one past it: 2147483647 fits a signed 32-bit
  // integer, 2147483648 does not.
  CHECK(checked_conversion<std::int32_t>(std::uint32_t{2147483647}) == 2147483647);
  CHECK(checked_conversion<std::int32_t>(std::uint32_t{2147483648u}).error() == conversion);
  CHECK(checked_conversion<std::uint16_t>(std::size_t{65535}) == 65535);
  CHECK(checked_conversion<std::uint16_t>(std::size_t{65536}).error() == conversion);
  // A negative source must fail, not wrap to 4294967295.
  CHECK(checked_conversion<std::uint32_t>(std::int64_t{-1}).error() == conversion);
  CHECK(checked_conversion<std::uint32_t>(std::uint64_t{4294967295u}) == 4294967295u);
  CHECK(checked_conversion<std::uint32_t>(std::uint64_t{4294967296u}).error() == conversion);
  STATIC_REQUIRE(checked_conversion<std::uint8_t>(255).value() == 255);
}

TEST_CASE("a missing optional value becomes an error with its context", "[error]") {
  CHECK(value_or_context(std::optional<int>(4), "no value") == 4);
  // The context text itself becomes the message when there is no value.
  CHECK(value_or_context(std::optional<int>(), "no value").error().message() == "no value");
}
