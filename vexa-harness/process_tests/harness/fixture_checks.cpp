// A small executable with its own registration table, one check for each way a
// check can end, so the harness's whole-process behaviour can be tested.
#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "vexa_harness/harness.hpp"
#include "vexa_testkit/assert.hpp"
#include "vexa_testkit/case_context.hpp"
#include "vexa_testkit/checked.hpp"
#include "vexa_testkit/random.hpp"

namespace fixture {

using vexa_testkit::Error;
using vexa_testkit::Result;

// The two pairs differ only in their second member, 16 against 17, so assert_eq has a compound
// value to report on each side. The return below it is reached only if the pairs compare equal.
Result<void> fails_equality() {
  using Pair = std::pair<std::uint32_t, std::uint32_t>;
  vexa_testkit::assert_eq(Pair{3, 16}, Pair{3, 17});
  return {};
}

// Runs numbered cases through run_case, one callable giving the case's description and the other
// its body. The generator has a fixed seed, so each run draws the same rows in the same order;
// rows feed the description alone and have no part in the failure.
Result<void> fails_third_case() {
  vexa_testkit::Random random(7);
  for (std::uint32_t case_number = 0; case_number < 5; ++case_number) {
    const std::uint32_t rows = random.uniform_u32(1, 65);
    // As long as the longest case line of the real checks, so a report that
    // wrapped it at 80 columns would show.
    auto result = vexa_testkit::run_case(
        [&] {
          return fmt::format(
              "case {}: rows {}, inner 24, columns 16, transpose_left true, transpose_right false",
              case_number, rows);
        },
        [&]() -> Result<void> {
          // Numbers start at zero, so 2 is the third case: 0 and 1 pass, 2 fails, and 3 and 4 are
          // not reached.
          vexa_testkit::assert_that(case_number != 2, "case_number != 2");
          return {};
        });
    if (!result) return result;
  }
  return {};
}

Result<void> overflows() {
  const std::uint32_t sum =
      vexa_testkit::checked_add(std::numeric_limits<std::uint32_t>::max(), 1u);
  // The largest 32-bit value, 4294967295, plus 1 would wrap to 0. A checked_add that let it wrap
  // would therefore make this check pass, and a run that expects a failure here would notice.
  return sum == 0 ? Result<void>{} : std::unexpected(Error("unreachable"));
}

Result<void> passes() { return {}; }

Result<void> passes_too() { return {}; }

Result<void> returns_error() { return std::unexpected(Error("binding has no slices")); }

// In fixture_seeded_checks.cpp: the randomized checks, and the command line
// without the fixture's own --walk-log option.
inline constexpr std::uint32_t sized_case_count = 20;
// Declared by hand, with no shared header: name and parameters must match the definitions or the
// program does not link. The count of 20 above is likewise a separate copy of case_count in that
// file, so change both together.
Result<void> fails_from_six_rows(vexa_testkit::CaseRun& run);
Result<void> passes_sized_cases(vexa_testkit::CaseRun& run);
std::span<const char* const> without_walk_log(int argc, char** argv);

// Entries stand in name order. Each source position is a plain literal that does not follow its
// function when code moves.
constexpr vexa_testkit::Registration registrations[] = {
    vexa_testkit::unit_test("fixture::fails_equality",
                            {"vexa-harness/process_tests/harness/fixture_checks.cpp", 21, 14},
                            &vexa_testkit::check_wrapper<&fails_equality>),
    vexa_testkit::seeded_unit_test<&fails_from_six_rows>(
        "fixture::fails_from_six_rows",
        {"vexa-harness/process_tests/harness/fixture_seeded_checks.cpp", 84, 14}, sized_case_count),
    vexa_testkit::unit_test("fixture::fails_third_case",
                            {"vexa-harness/process_tests/harness/fixture_checks.cpp", 27, 14},
                            &vexa_testkit::check_wrapper<&fails_third_case>),
    vexa_testkit::unit_test("fixture::overflows",
                            {"vexa-harness/process_tests/harness/fixture_checks.cpp", 48, 14},
                            &vexa_testkit::check_wrapper<&overflows>),
    vexa_testkit::unit_test("fixture::passes",
                            {"vexa-harness/process_tests/harness/fixture_checks.cpp", 54, 14},
                            &vexa_testkit::check_wrapper<&passes>),
    vexa_testkit::seeded_unit_test<&passes_sized_cases>(
        "fixture::passes_sized_cases",
        {"vexa-harness/process_tests/harness/fixture_seeded_checks.cpp", 90, 14}, sized_case_count),
    vexa_testkit::unit_test("fixture::passes_too",
                            {"vexa-harness/process_tests/harness/fixture_checks.cpp", 56, 14},
                            &vexa_testkit::check_wrapper<&passes_too>),
    vexa_testkit::unit_test("fixture::returns_error",
                            {"vexa-harness/process_tests/harness/fixture_checks.cpp", 58, 14},
                            &vexa_testkit::check_wrapper<&returns_error>),
};

// The harness gets this table, so a registration not listed here does not run. The size is written
// out: raising it without adding a pointer would leave a null entry.
constexpr std::array<const vexa_testkit::Registration*, 8> table{
    &registrations[0], &registrations[1], &registrations[2], &registrations[3],
    &registrations[4], &registrations[5], &registrations[6], &registrations[7]};

}  // namespace fixture

int main(int argc, char** argv) {
  // Must come before the harness runs, since it also sets the log path the walks use and empties
  // that file. The span views a static vector, so it stays valid, but no null pointer follows the
  // last argument.
  const std::span<const char* const> arguments = fixture::without_walk_log(argc, argv);
  return vexa_harness::run_harness(fixture::table, static_cast<int>(arguments.size()),
                                   arguments.data());
}
