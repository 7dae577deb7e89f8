/*
 * Checks the guarded arithmetic and indexing at the edges of their types: the results when an
 * operation fits, and the message and source line of the Fault when it does not. The first half
 * calls the operations directly. The second runs one small walk through both Guarded and
 * Unguarded, to show that they agree on results that fit and part on those that do not.
 */
#include <catch2/catch.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "vexa_testkit/checked.hpp"
#include "vexa_testkit/fault.hpp"

using namespace vexa_testkit;

namespace {

constexpr auto u32_max = std::numeric_limits<std::uint32_t>::max();
constexpr auto u64_max = std::numeric_limits<std::uint64_t>::max();

// The message of the Fault that `operation` throws, or "" when it throws none.
std::string fault_of(const std::function<void()>& operation) {
  // Only a Fault is turned into text; an exception of another type goes on to Catch2 and fails the
  // test.
  try {
    operation();
  } catch (const Fault& fault) {
    return fault.message();
  }
  return "";
}

}  // namespace

TEST_CASE("guarded arithmetic at the limits of its type", "[checked]") {
  struct Case {
    const char* name;
    std::function<void()> operation;
    const char* fault;  // "" when the operation fits
  };
  // Rows stand on either side of a limit: 65535 × 65537 is 4294967295, the largest 32-bit value,
  // while 65536 × 65536 is one more. Results are discarded, since only the fault is compared here.
  const Case cases[] = {
      {"u32 add at the limit", [] { (void)checked_add(u32_max - 1, 1u); }, ""},
      {"u32 add one past", [] { (void)checked_add(u32_max, 1u); }, "attempt to add with overflow"},
      {"u64 add one past", [] { (void)checked_add(u64_max, std::uint64_t{1}); },
       "attempt to add with overflow"},
      {"u32 subtract to zero", [] { (void)checked_sub(5u, 5u); }, ""},
      {"u32 subtract below zero", [] { (void)checked_sub(0u, 1u); },
       "attempt to subtract with overflow"},
      {"u64 subtract below zero", [] { (void)checked_sub(std::uint64_t{1}, std::uint64_t{2}); },
       "attempt to subtract with overflow"},
      {"u32 multiply at the limit", [] { (void)checked_mul(65535u, 65537u); }, ""},
      {"u32 multiply one past", [] { (void)checked_mul(65536u, 65536u); },
       "attempt to multiply with overflow"},
      {"u64 multiply one past",
       [] { (void)checked_mul(std::uint64_t{1} << 32, std::uint64_t{1} << 32); },
       "attempt to multiply with overflow"},
      {"divide", [] { (void)checked_div(7u, 2u); }, ""},
      {"divide by zero", [] { (void)checked_div(7u, 0u); }, "attempt to divide by zero"},
      {"remainder", [] { (void)checked_rem(7u, 2u); }, ""},
      {"remainder by zero", [] { (void)checked_rem(7u, 0u); },
       "attempt to calculate the remainder with a divisor of zero"},
  };
  for (const Case& c : cases) {
    // Names the row in a failure report, as the check below is the same line for every row.
    CAPTURE(c.name);
    CHECK(fault_of(c.operation) == c.fault);
  }
}

TEST_CASE("guarded arithmetic gives the plain result when it fits", "[checked]") {
  // STATIC_REQUIRE is evaluated by the compiler, so these operations must also stay usable in
  // constant expressions.
  STATIC_REQUIRE(checked_add(u32_max - 1, 1u) == u32_max);
  STATIC_REQUIRE(checked_sub(10u, 3u) == 7u);
  STATIC_REQUIRE(checked_mul(65535u, 65537u) == u32_max);
  STATIC_REQUIRE(checked_div(7u, 2u) == 3u);
  STATIC_REQUIRE(checked_rem(7u, 2u) == 1u);
}

TEST_CASE("guarded indexing names the length and the index", "[checked]") {
  std::vector<int> items{10, 20, 30};
  CHECK(checked_at(items, 2u) == 30);
  // Writing through the result shows that checked_at gives a reference to the element and not a
  // copy.
  checked_at(items, std::size_t{0}) = 11;
  CHECK(items[0] == 11);
  CHECK(fault_of([&] { (void)checked_at(items, 3u); }) ==
        "index out of bounds: the len is 3 but the index is 3");
  // An empty container has no valid index, and the largest 64-bit index must appear in the message
  // without being cut to 32 bits.
  const std::array<float, 0> none{};
  CHECK(fault_of([&] { (void)checked_at(none, u64_max); }) ==
        "index out of bounds: the len is 0 but the index is 18446744073709551615");
}

TEST_CASE("a fault records where the guarded operation stands", "[checked]") {
  // The guarded call must stay two lines below this one.
  const std::uint32_t line = __LINE__ + 2;
  try {
    (void)checked_add(u32_max, 1u);
    FAIL("no fault");
  } catch (const Fault& fault) {
    CHECK(fault.where().line() == line);
    CHECK(std::string(fault.where().file_name()).ends_with("checked_test.cpp"));
  }
}

namespace {

// Element `index` of `items` plus `a` × `b`, through `ops`: a walk written
// once over either arithmetic, with each operation on a line of its own.
template <Arithmetic Ops>
std::uint32_t walked(Ops ops, const std::vector<std::uint32_t>& items, std::uint32_t index,
                     std::uint32_t a, std::uint32_t b) {
  // The expected fault lines are counted from here, so these three statements must stay on
  // consecutive lines and at the same distance from at_line.
  const std::uint32_t element = ops.at(items, index);
  const std::uint32_t scaled = ops.mul(a, b);
  return ops.add(element, scaled);
}

// The line of the `at` in `walked`; its `mul` and `add` follow it.
constexpr std::uint32_t at_line = __LINE__ - 6;

}  // namespace

TEST_CASE("both arithmetics give the plain result and the guarded one faults at the walk's line",
          "[checked]") {
  const std::vector<std::uint32_t> items{10, 20, 30};
  // Element 2 is 30, and 30 + 3 × 4 is 42.
  CHECK(walked(Guarded{}, items, 2, 3, 4) == 42);
  // In the wrapping call after this one the product 4294967295 × 2 wraps to 4294967294, and adding
  // element 0, which is 10, wraps again to 8.
  CHECK(walked(Unguarded{}, items, 2, 3, 4) == 42);
  // Unguarded wraps as plain unsigned arithmetic does.
  CHECK(walked(Unguarded{}, items, 0, u32_max, 2) == 8);
  struct Case {
    const char* name;
    std::uint32_t index, a, b;
    const char* fault;
    std::uint32_t line;
  };
  // Each row lets the earlier steps succeed and trips one: index 3 of 3 items, then 65536 × 65536,
  // then 10 + 4294967295.
  const Case cases[] = {
      {"index past the end", 3, 1, 1, "index out of bounds: the len is 3 but the index is 3",
       at_line},
      {"product past 32 bits", 0, 65536, 65536, "attempt to multiply with overflow", at_line + 1},
      {"sum past 32 bits", 0, u32_max, 1, "attempt to add with overflow", at_line + 2},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    try {
      (void)walked(Guarded{}, items, c.index, c.a, c.b);
      FAIL("no fault");
    } catch (const Fault& fault) {
      CHECK(fault.message() == c.fault);
      CHECK(fault.where().line() == c.line);
      CHECK(std::string(fault.where().file_name()).ends_with("checked_test.cpp"));
    }
  }
}

TEST_CASE("a walk takes the plain arithmetic only when its proof holds", "[checked]") {
  // The walk's parameter type reveals which arithmetic was passed, and with_arithmetic hands back
  // the walk's own result.
  const auto which = [](auto ops) { return std::is_same_v<decltype(ops), Unguarded>; };
  CHECK(with_arithmetic(true, which));
  CHECK_FALSE(with_arithmetic(false, which));
}
