// A small executable for the tests of soaking for a time, of shards and of the
// progress line: randomized checks with a fault planted at case 1234, past
// their default cases (one fails there, one ends its process), and two that
// pass however long they run.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "vexa_harness/harness.hpp"
#include "vexa_testkit/assert.hpp"
#include "vexa_testkit/random.hpp"
#include "vexa_testkit/registration.hpp"
#include "vexa_testkit/seeded_cases.hpp"

namespace soak {
namespace {

// A default run walks 100 cases; case 1234 lies in --soak 13 and beyond.
constexpr std::uint32_t case_count = 100;
constexpr std::uint32_t planted = 1234;
constexpr std::uint64_t seed = 0x534F414B;

struct NumberedCase {
  std::uint32_t number = 0;
  std::uint32_t size = 0;
};

// The cases the running check has drawn: each case learns its number from it,
// so the fault can sit at one number whatever the case's values are.
std::uint32_t drawn = 0;

NumberedCase draw_case(vexa_testkit::Random& random) {
  return {.number = drawn++, .size = random.uniform_u32_inclusive(1, 64)};
}

std::string describe_case(std::uint32_t number, const NumberedCase& numbered) {
  return fmt::format("case {}: size {}", number, numbered.size);
}

// Smaller sizes keep the number, so every variant of the planted case fails.
std::vector<NumberedCase> smaller_cases(const NumberedCase& numbered) {
  if (numbered.size <= 1) return {};
  return {{.number = numbered.number, .size = numbered.size / 2},
          {.number = numbered.number, .size = numbered.size - 1}};
}

vexa_testkit::Result<void> walk_planted(const NumberedCase& numbered) {
  vexa_testkit::assert_that(numbered.number != planted, "numbered.number != planted");
  return {};
}

// The same fault, ending the worker: only the harness's beacon knows the case.
vexa_testkit::Result<void> walk_aborting(const NumberedCase& numbered) {
  if (numbered.number == planted) std::abort();
  return {};
}

vexa_testkit::Result<void> walk_passing(const NumberedCase&) { return {}; }

vexa_testkit::Result<void> run_cases(vexa_testkit::CaseRun& run,
                                     const vexa_testkit::CaseWalk<NumberedCase>& walk) {
  drawn = 0;
  return vexa_testkit::run_seeded_cases<NumberedCase>(run, seed, case_count, &draw_case,
                                                      &describe_case, walk, &smaller_cases);
}

}  // namespace

VEXA_CHECK(soak, aborts_at_case_1234, case_count) { return run_cases(case_run, &walk_aborting); }
VEXA_CHECK(soak, also_passes, case_count) { return run_cases(case_run, &walk_passing); }
VEXA_CHECK(soak, fails_at_case_1234, case_count) { return run_cases(case_run, &walk_planted); }
VEXA_CHECK(soak, passes, case_count) { return run_cases(case_run, &walk_passing); }

}  // namespace soak

namespace {

constexpr std::array table{&soak::aborts_at_case_1234_registration, &soak::also_passes_registration,
                           &soak::fails_at_case_1234_registration, &soak::passes_registration};
static_assert(vexa_testkit::sorted_by_name(table));

}  // namespace

int main(int argc, char** argv) { return vexa_harness::run_harness(table, argc, argv); }
