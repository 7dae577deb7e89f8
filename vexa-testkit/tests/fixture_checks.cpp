// A small executable with its own registration table, one check for each way a
// check can end, so the harness's whole-process behaviour can be tested.
#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#include "vexa_testkit/assert.hpp"
#include "vexa_testkit/checked.hpp"
#include "vexa_testkit/harness.hpp"

namespace fixture {

using vexa_testkit::Error;
using vexa_testkit::Result;

// The pairs differ in their second member, so assert_eq throws a Fault and the return is not
// reached.
Result<void> fails_equality() {
  using Pair = std::pair<std::uint32_t, std::uint32_t>;
  vexa_testkit::assert_eq(Pair{3, 16}, Pair{3, 17});
  return {};
}

Result<void> overflows() {
  // The largest 32-bit value plus 1 overflows, so this check ends by a Fault from guarded
  // arithmetic.
  const std::uint32_t sum = vexa_testkit::checked_add(std::numeric_limits<std::uint32_t>::max(), 1u);
  return sum == 0 ? Result<void>{} : std::unexpected(Error("unreachable"));
}

Result<void> passes() { return {}; }

// Fails by its return value, with nothing thrown.
Result<void> returns_error() { return std::unexpected(Error("binding has no slices")); }

// The columns span each function's name, with the end one past it: `passes` starts at 14 and has 6
// letters, so it ends at 20.
constexpr vexa_testkit::Registration registrations[] = {
    vexa_testkit::unit_test("fixture::fails_equality", {"vexa-testkit/tests/fixture_checks.cpp", 17, 14, 17, 28},
                            &vexa_testkit::check_wrapper<&fails_equality>),
    vexa_testkit::unit_test("fixture::overflows", {"vexa-testkit/tests/fixture_checks.cpp", 23, 14, 23, 23},
                            &vexa_testkit::check_wrapper<&overflows>),
    vexa_testkit::unit_test("fixture::passes", {"vexa-testkit/tests/fixture_checks.cpp", 28, 14, 28, 20},
                            &vexa_testkit::check_wrapper<&passes>),
    vexa_testkit::unit_test("fixture::returns_error", {"vexa-testkit/tests/fixture_checks.cpp", 30, 14, 30, 27},
                            &vexa_testkit::check_wrapper<&returns_error>),
};

// Holds pointers into `registrations`, whose static storage makes the addresses constant. A new
// check needs an entry in both arrays and a larger size here.
constexpr std::array<const vexa_testkit::Registration*, 4> table{
    &registrations[0], &registrations[1], &registrations[2], &registrations[3]};

}  // namespace fixture

// The harness's result becomes the exit status of the process.
int main(int argc, char** argv) { return vexa_testkit::run_harness(fixture::table, argc, argv); }
