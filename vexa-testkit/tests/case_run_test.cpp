// A check's run carries its settings in and what its cases did out; two runs
// alive at once, one inside the other's walk, never see each other's.
#include <catch2/catch.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "vexa_testkit/case_run.hpp"
#include "vexa_testkit/seeded_cases.hpp"

using namespace vexa_testkit;

namespace {

constexpr std::uint64_t seed = 7;
constexpr std::uint32_t count = 6;

std::uint32_t draw_value(Random& random) { return random.uniform_u32(0, 1000000); }

std::string describe_value(std::uint32_t number, const std::uint32_t& value) {
  return fmt::format("case {}: value {}", number, value);
}

// The values of the cases `run` walks; `inside` runs in each walk, after the
// value is recorded.
std::vector<std::uint32_t> walked_values(CaseRun& run, const std::function<void()>& inside = {}) {
  std::vector<std::uint32_t> walked;
  const Result<void> result =
      run_seeded_cases<std::uint32_t>(run, seed, count, &draw_value, &describe_value,
                                      [&](const std::uint32_t& value) -> Result<void> {
                                        walked.push_back(value);
                                        if (inside) inside();
                                        return {};
                                      });
  CHECK(result.has_value());
  return walked;
}

// The first `cases` values of the seed's generator, drawn here without the loop.
std::vector<std::uint32_t> first_values(std::uint32_t cases) {
  Random random(seed);
  std::vector<std::uint32_t> values;
  values.reserve(cases);
  for (std::uint32_t at = 0; at < cases; ++at) values.push_back(draw_value(random));
  return values;
}

}  // namespace

TEST_CASE("two runs handed different settings walk their own cases, one inside the other's walk",
          "[case_run]") {
  const std::vector<std::uint32_t> values = first_values(3 * count);
  CaseRun soak{.settings = {.only_case = std::nullopt, .soak = 3}, .examined = std::nullopt};
  CaseRun replay{.settings = {.only_case = 4, .soak = 1}, .examined = std::nullopt};
  // The replay runs whole inside the soak's first walk, and the soak goes on
  // after it under its own settings.
  std::vector<std::uint32_t> replayed;
  bool replay_ran = false;
  const std::vector<std::uint32_t> soaked = walked_values(soak, [&] {
    if (replay_ran) return;
    replay_ran = true;
    replayed = walked_values(replay);
  });
  CHECK(soaked == values);
  CHECK(replayed == std::vector<std::uint32_t>{values[4]});
  CHECK(soak.examined ==
        CasesExamined{.available = 3 * count, .walked = 3 * count, .failed = std::nullopt});
  CHECK(replay.examined == CasesExamined{.available = count, .walked = 1, .failed = std::nullopt});

  // Neither leaves anything behind: a default run is a plain one.
  CaseRun plain;
  CHECK(walked_values(plain) == std::vector<std::uint32_t>(values.begin(), values.begin() + count));
  CHECK(plain.examined ==
        CasesExamined{.available = count, .walked = count, .failed = std::nullopt});
}
