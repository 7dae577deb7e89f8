#include <catch2/catch.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "vexa_testkit/assert.hpp"
#include "vexa_testkit/seeded_cases.hpp"

using namespace vexa_testkit;

namespace {

constexpr std::uint64_t seed = 42;
constexpr std::uint32_t count = 10;

// A case with one size, drawn from 0 to 99, and a value that tells draws apart.
struct Sized {
  std::uint32_t size = 0;
  std::uint32_t value = 0;

  friend bool operator==(const Sized&, const Sized&) = default;
};

Sized draw_sized(Random& random) {
  const std::uint32_t size = random.uniform_u32(0, 100);
  return {.size = size, .value = random.uniform_u32(0, 1000000)};
}

std::string describe_sized(std::uint32_t number, const Sized& sized) {
  return fmt::format("case {}: size {}", number, sized.size);
}

// Halving, then one less; the value stays.
std::vector<Sized> smaller_sized(const Sized& sized) {
  if (sized.size == 0) return {};
  return {{.size = sized.size / 2, .value = sized.value},
          {.size = sized.size - 1, .value = sized.value}};
}

struct Run {
  Result<void> result;
  std::vector<std::string> fault_context;  // when it stopped on a fault
  std::vector<Sized> walked;
  std::optional<CasesExamined> examined;
};

// Runs the cases under `settings`, recording the cases the loop itself walks
// (not the variants tried while shrinking).
template <typename Walk>
Run run_sized(const CaseSettings& settings, Walk walk) {
  Run run;
  CaseRun case_run{.settings = settings, .examined = std::nullopt};
  // The loop walks nothing after a failing case but its variants.
  bool failed = false;
  const CaseWalk<Sized> recorded = [&](const Sized& sized) -> Result<void> {
    if (!failed) run.walked.push_back(sized);
    const bool failed_before = failed;
    failed = true;  // stays set when the walk stops on a fault
    const Result<void> walked = walk(sized);
    failed = failed_before || !walked;
    return walked;
  };
  try {
    run.result = run_seeded_cases<Sized>(case_run, seed, count, &draw_sized, &describe_sized,
                                         recorded, &smaller_sized);
  } catch (const Fault& fault) {
    run.fault_context = fault.context();
  }
  run.examined = case_run.examined;
  return run;
}

Result<void> passes(const Sized&) { return {}; }

std::vector<Sized> plain_cases(std::uint32_t soak) {
  return run_sized({.only_case = std::nullopt, .soak = soak, .shrink_budget = {}}, &passes).walked;
}

}  // namespace

TEST_CASE("a replayed case gets the values of a full run and walks alone", "[seeded]") {
  const std::vector<Sized> full = plain_cases(1);
  REQUIRE(full.size() == count);
  for (const std::uint32_t number : {0u, 1u, 7u, count - 1}) {
    CAPTURE(number);
    const Run run = run_sized({.only_case = number, .soak = 1, .shrink_budget = {}}, &passes);
    CHECK(run.walked == std::vector<Sized>{full[number]});
    CHECK(run.examined == CasesExamined{.available = count, .walked = 1});
  }
  // Past the last case: nothing walked, and the loop says how many there are.
  const Run past = run_sized({.only_case = count, .soak = 1, .shrink_budget = {}}, &passes);
  CHECK(past.walked.empty());
  CHECK(past.examined == CasesExamined{.available = count, .walked = 0});
  // A soak run's later cases can be replayed too.
  const std::vector<Sized> soaked = plain_cases(3);
  const Run late = run_sized({.only_case = 2 * count + 4, .soak = 3, .shrink_budget = {}}, &passes);
  CHECK(late.walked == std::vector<Sized>{soaked[2 * count + 4]});
}

TEST_CASE("a soak run carries the generator on past the default cases", "[seeded]") {
  const std::vector<Sized> full = plain_cases(1);
  const Run soaked =
      run_sized({.only_case = std::nullopt, .soak = 4, .shrink_budget = {}}, &passes);
  REQUIRE(soaked.walked.size() == std::size_t{4} * count);
  CHECK(std::vector<Sized>(soaked.walked.begin(), soaked.walked.begin() + count) == full);
  CHECK(soaked.examined == CasesExamined{.available = 4 * count, .walked = 4 * count});
}

TEST_CASE("a failure shrinks to the smallest variant that fails the same way", "[seeded]") {
  using namespace std::chrono_literals;
  const CaseSettings shrinking{.only_case = std::nullopt, .soak = 1, .shrink_budget = 1s};
  const std::vector<Sized> full = plain_cases(1);
  // The first case of size 20 or more, where every walk below fails; the seed
  // makes it larger than 25, so variants between can fail another way.
  std::uint32_t failing = 0;
  while (full.at(failing).size < 20) ++failing;
  REQUIRE(full[failing].size > 25);
  const std::string case_line = describe_sized(failing, full[failing]);

  struct Row {
    const char* how;
    CaseWalk<Sized> walk;
    std::vector<std::string> context;  // the error's, or the fault's: its case lines
  };
  const Row rows[] = {
      {"an assertion from size 20 up",
       [](const Sized& sized) -> Result<void> {
         assert_that(sized.size < 20, "sized.size < 20");
         return {};
       },
       {case_line, "smallest failing variant: size 20"}},
      {"an equality whose values differ between variants",
       [](const Sized& sized) -> Result<void> {
         if (sized.size >= 20) assert_eq(sized.size, sized.value);
         return {};
       },
       {case_line, "smallest failing variant: size 20"}},
      {"an error from size 20 up",
       [](const Sized& sized) -> Result<void> {
         if (sized.size >= 20) return std::unexpected(Error("too large"));
         return {};
       },
       {case_line, "smallest failing variant: size 20"}},
      {"an error whose message differs below size 25",
       [](const Sized& sized) -> Result<void> {
         if (sized.size >= 25) return std::unexpected(Error("too large"));
         if (sized.size >= 20) return std::unexpected(Error("large"));
         return {};
       },
       {case_line, "smallest failing variant: size 25"}},
      {"another assertion below size 25",
       [](const Sized& sized) -> Result<void> {
         assert_that(sized.size < 25, "sized.size < 25");
         assert_that(sized.size < 20, "sized.size < 20");
         return {};
       },
       {case_line, "smallest failing variant: size 25"}},
      {"the same assertion at another place below size 25",
       [](const Sized& sized) -> Result<void> {
         if (sized.size >= 25) assert_that(sized.size < 20, "sized.size < 20");
         assert_that(sized.size < 20, "sized.size < 20");
         return {};
       },
       {case_line, "smallest failing variant: size 25"}},
  };
  for (const Row& row : rows) {
    CAPTURE(row.how);
    const Run run = run_sized(shrinking, row.walk);
    REQUIRE(run.walked.size() == failing + 1);
    const std::vector<std::string> context =
        run.result ? run.fault_context : run.result.error().context();
    CHECK(context == row.context);
  }
}

TEST_CASE("nothing is shrunk without a budget, or when the check passed", "[seeded]") {
  int variants = 0;
  const auto failing = [&](const Sized& sized) -> Result<void> {
    ++variants;
    if (sized.size >= 20) return std::unexpected(Error("too large"));
    return {};
  };
  const Run unshrunk =
      run_sized({.only_case = std::nullopt, .soak = 1, .shrink_budget = {}}, failing);
  REQUIRE_FALSE(unshrunk.result);
  CHECK(unshrunk.result.error().context().size() == 1);
  CHECK(variants == static_cast<int>(unshrunk.walked.size()));
  // A default run is a plain one: tests and benchmarks that call a check with
  // one see the case line alone.
  CaseRun plain;
  const Result<void> direct = run_seeded_cases<Sized>(
      plain, seed, count, &draw_sized, &describe_sized, CaseWalk<Sized>(failing), &smaller_sized);
  REQUIRE_FALSE(direct);
  CHECK(direct.error().context().size() == 1);

  int passing_variants = 0;
  using namespace std::chrono_literals;
  const Run passed = run_sized({.only_case = std::nullopt, .soak = 1, .shrink_budget = 1s},
                               [&](const Sized&) -> Result<void> {
                                 ++passing_variants;
                                 return {};
                               });
  CHECK(passed.result);
  CHECK(passing_variants == static_cast<int>(count));
}

TEST_CASE("a search that could go on for ever ends with its budget", "[seeded]") {
  // Every variant is smaller and fails, without end.
  auto endless = [](const std::uint64_t& size) { return std::vector<std::uint64_t>{size - 1}; };
  const CaseWalk<std::uint64_t> fails = [](const std::uint64_t&) -> Result<void> {
    return std::unexpected(Error("fails"));
  };
  const detail::FailureSignature signature = detail::signature_of(Error("fails"));
  using namespace std::chrono_literals;
  const std::uint64_t start = ~std::uint64_t{0};
  // Each variant is walked in a process of its own, which a sanitizer's fork
  // makes slow: long enough for a few, short enough to show the end.
  const auto began = std::chrono::steady_clock::now();
  const std::uint64_t smallest = detail::smallest_failing(start, signature, fails, endless, 300ms);
  CHECK(smallest < start);
  CHECK(std::chrono::steady_clock::now() - began < 5s);
}

TEST_CASE("a shard's share of the cases", "[seeded]") {
  constexpr std::uint32_t most = std::numeric_limits<std::uint32_t>::max();
  STATIC_REQUIRE(cases_in_shard(0, Shard{}) == 0);
  STATIC_REQUIRE(cases_in_shard(10, Shard{}) == 10);
  STATIC_REQUIRE(cases_in_shard(9, Shard{.index = 9, .count = 10}) == 0);
  STATIC_REQUIRE(cases_in_shard(10, Shard{.index = 9, .count = 10}) == 1);
  STATIC_REQUIRE(cases_in_shard(11, Shard{.index = 0, .count = 10}) == 2);
  STATIC_REQUIRE(cases_in_shard(most, Shard{}) == most);
  STATIC_REQUIRE(cases_in_shard(most, Shard{.index = 0, .count = 2}) == most / 2 + 1);
  STATIC_REQUIRE(cases_in_shard(most, Shard{.index = 1, .count = 2}) == most / 2);
  STATIC_REQUIRE(cases_in_shard(most, Shard{.index = most - 1, .count = most}) == 1);
}

TEST_CASE("the shards of a soak together walk every case once, with a full run's values",
          "[seeded]") {
  struct Row {
    std::uint32_t shards;
    std::uint32_t soak;
  };
  // From one shard to more shards than cases, where some walk nothing.
  const Row rows[] = {{1, 1}, {2, 1}, {2, 3}, {3, 1}, {3, 4}, {7, 2}, {11, 1}, {40, 3}};
  for (const Row& row : rows) {
    CAPTURE(row.shards, row.soak);
    const std::vector<Sized> full = plain_cases(row.soak);
    std::vector<int> walks(full.size(), 0);
    for (std::uint32_t index = 0; index < row.shards; ++index) {
      CAPTURE(index);
      const Shard shard{.index = index, .count = row.shards};
      const Run run = run_sized({.only_case = std::nullopt,
                                 .soak = row.soak,
                                 .shrink_budget = {},
                                 .beacon = nullptr,
                                 .shard = shard},
                                &passes);
      // The shard's j-th walk is case index + j × shards.
      for (std::size_t j = 0; j < run.walked.size(); ++j) {
        const std::size_t number = index + j * row.shards;
        REQUIRE(number < full.size());
        CHECK(run.walked[j] == full[number]);
        ++walks[number];
      }
      CHECK(run.examined == CasesExamined{.available = count * row.soak,
                                          .walked = cases_in_shard(count * row.soak, shard),
                                          .failed = std::nullopt});
      CHECK(run.walked.size() ==
            run.examined->walked);  // NOLINT(bugprone-unchecked-optional-access): REQUIREd above
    }
    CHECK(std::ranges::all_of(walks, [](int walked) { return walked == 1; }));
  }
}

TEST_CASE("the cases a run does not walk are passed over by the drawing's skip", "[seeded]") {
  struct Row {
    const char* what;
    CaseSettings settings;
    std::size_t draws;
    std::size_t skips;
  };
  // Plain settings but for what `change` sets.
  const auto settings = [](auto change) {
    CaseSettings changed;
    change(changed);
    return changed;
  };
  const Row rows[] = {
      {"a plain run", {}, count, 0},
      {"a shard", settings([](CaseSettings& s) { s.shard = {.index = 1, .count = 3}; }), 3,
       count - 3},
      {"a replay", settings([](CaseSettings& s) { s.only_case = 7; }), 1, 7},
      {"a replay in a soak", settings([](CaseSettings& s) {
         s.only_case = 2 * count + 4;
         s.soak = 3;
       }),
       1, 2 * count + 4},
  };
  const std::vector<Sized> full = plain_cases(3);
  for (const Row& row : rows) {
    CAPTURE(row.what);
    std::size_t draws = 0;
    std::size_t skips = 0;
    // The skip makes the same draws, so a case passed over where it should have
    // been drawn, or the other way round, shows in the counts alone.
    const SkippableDraw counted{[&](Random& random) {
                                  ++draws;
                                  return draw_sized(random);
                                },
                                [&](Random& random) {
                                  ++skips;
                                  static_cast<void>(draw_sized(random));
                                }};
    CaseRun run{.settings = row.settings, .examined = std::nullopt};
    std::vector<Sized> walked;
    const Result<void> result = run_seeded_cases<Sized>(run, seed, count, counted, &describe_sized,
                                                        [&](const Sized& sized) -> Result<void> {
                                                          walked.push_back(sized);
                                                          return {};
                                                        });
    CHECK(result.has_value());
    CHECK(draws == row.draws);
    CHECK(skips == row.skips);
    if (row.settings.only_case) {
      CHECK(walked == std::vector{full.at(*row.settings.only_case)});
    }
  }
}

TEST_CASE("a time budget carries the generator on and ends between two cases", "[seeded]") {
  using namespace std::chrono_literals;
  const std::vector<Sized> soaked = plain_cases(4);
  struct Row {
    const char* what;
    std::chrono::nanoseconds budget;
    Shard shard;
    // The case whose walk outlasts the budget; the loop ends right after it.
    std::uint32_t last;
  };
  const Row rows[] = {
      {"past the default cases", 1s, Shard{}, 25},
      {"in a shard", 1s, Shard{.index = 1, .count = 3}, 25},
      {"on the first case", 1s, Shard{}, 0},
  };
  for (const Row& row : rows) {
    CAPTURE(row.what);
    const Sized outlasting = soaked.at(row.last);
    const Run run = run_sized({.only_case = std::nullopt,
                               .soak = 1,
                               .shrink_budget = {},
                               .beacon = nullptr,
                               .shard = row.shard,
                               .soak_for = row.budget},
                              [&](const Sized& sized) -> Result<void> {
                                if (sized == outlasting) std::this_thread::sleep_for(row.budget);
                                return {};
                              });
    std::vector<Sized> expected;
    for (std::uint32_t number = 0; number <= row.last; ++number) {
      if (walks(row.shard, number)) expected.push_back(soaked[number]);
    }
    CHECK(run.result);
    CHECK(run.walked == expected);
    CHECK(run.examined == CasesExamined{.available = row.last + 1,
                                        .walked = static_cast<std::uint32_t>(expected.size()),
                                        .failed = std::nullopt});
  }
  // A budget spent before the first case walks none.
  const Run none = run_sized({.only_case = std::nullopt,
                              .soak = 1,
                              .shrink_budget = {},
                              .beacon = nullptr,
                              .soak_for = 0s},
                             &passes);
  CHECK(none.walked.empty());
  CHECK(none.examined == CasesExamined{.available = 0, .walked = 0, .failed = std::nullopt});
}

TEST_CASE("the loop names the number of the case that failed", "[seeded]") {
  const std::vector<Sized> full = plain_cases(1);
  const Sized failing = full.at(7);
  struct Row {
    Shard shard;
    std::optional<std::uint32_t> failed;
    std::uint32_t walked;
  };
  const Row rows[] = {
      {Shard{}, 7, 8},
      {Shard{.index = 1, .count = 2}, 7, 4},
      // The shard that does not walk case 7 passes.
      {Shard{.index = 0, .count = 2}, std::nullopt, 5},
  };
  for (const Row& row : rows) {
    CAPTURE(row.shard.index, row.shard.count);
    for (const bool faults : {false, true}) {
      CAPTURE(faults);
      const Run run = run_sized({.only_case = std::nullopt,
                                 .soak = 1,
                                 .shrink_budget = {},
                                 .beacon = nullptr,
                                 .shard = row.shard},
                                [&](const Sized& sized) -> Result<void> {
                                  if (!(sized == failing)) return {};
                                  if (faults) assert_that(false, "false");
                                  return std::unexpected(Error("fails"));
                                });
      REQUIRE(run.examined);
      // NOLINTBEGIN(bugprone-unchecked-optional-access): REQUIREd above
      CHECK(run.examined->failed == row.failed);
      CHECK(run.examined->walked == row.walked);
      // NOLINTEND(bugprone-unchecked-optional-access)
    }
  }
}

TEST_CASE("a variant that crashes while a case shrinks only fails differently", "[seeded]") {
  // Multiples of 7 end the process that walks them, the rest fail alike down
  // to 10.
  const auto fails_from_10 = [](bool crashes) {
    return CaseWalk<std::uint64_t>([crashes](const std::uint64_t& size) -> Result<void> {
      if (size % 7 == 0) {
        if (crashes) std::raise(SIGKILL);
        return std::unexpected(Error("fails otherwise"));
      }
      if (size >= 10) return std::unexpected(Error("fails"));
      return {};
    });
  };
  using Smaller = std::function<std::vector<std::uint64_t>(const std::uint64_t&)>;
  struct Row {
    const char* how;
    std::uint64_t start;
    Smaller smaller;
  };
  const Row rows[] = {
      // From 56 the first variant, 28, crashes, before any step.
      {"halves and ones, from 56", 56,
       [](const std::uint64_t& size) {
         std::vector<std::uint64_t> variants;
         if (size > 1) variants = {size / 2, size - 1};
         return variants;
       }},
      // From 32 the first search steps to 16 and crashes on its second
      // variant, 14; the next steps to 15 and crashes on its first, 7. The
      // third, from 15, passes over the first alone: the second, 13, was never
      // tried, and the search goes on there.
      {"halves, twos and ones, from 32", 32,
       [](const std::uint64_t& size) {
         std::vector<std::uint64_t> variants;
         if (size > 2) variants = {size / 2, size - 2, size - 1};
         return variants;
       }},
  };
  const detail::FailureSignature signature = detail::signature_of(Error("fails"));
  using namespace std::chrono_literals;
  for (const Row& row : rows) {
    CAPTURE(row.how);
    // The same search in this process, where those variants fail in another
    // way instead of crashing, is the one the search apart must follow.
    const std::uint64_t expected =
        detail::smallest_failing(row.start, signature, fails_from_10(false), row.smaller, 30s);
    const std::uint64_t found =
        detail::smallest_failing_apart(row.start, signature, fails_from_10(true), row.smaller, 30s);
    CHECK(found == expected);
    CHECK(found == 10);
  }
}
