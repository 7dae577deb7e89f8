/*
 * Exercises a reorder check that compares elements of the Output and Left storage layouts by their
 * logical (row, column) pairs. A shape of rows by columns is walked in groups of sixteen elements,
 * and a callback receives the comparisons, which the tests record and count. Outcomes travel by
 * two routes: a coordinate mismatch or an arithmetic overflow throws a Fault, while a storage
 * error comes back inside the Result. Further tests cover how shapes are drawn from a seed, how a
 * failing one is shrunk, and that guarded and plain arithmetic agree wherever reorder_in_range
 * holds.
 */
#include <catch2/catch.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gelu_reorder_check.hpp"
#include "shrink_trail.hpp"
#include "shrinking_run.hpp"
#include "source_lines.hpp"
#include "vexa_testkit/fault.hpp"

namespace {

using vexa_trivial_test::diagnostic::tests::randomized_gelu_reorder_preserves_logical_coordinates;
using vexa_trivial_test::diagnostic::tests::detail::describe_case;
using vexa_trivial_test::diagnostic::tests::detail::GeluCase;
using vexa_trivial_test::diagnostic::tests::detail::GeluComparison;
using vexa_trivial_test::diagnostic::tests::detail::output_to_left_permutation;
using vexa_trivial_test::diagnostic::tests::detail::run_gelu_cases;
using vexa_trivial_test::diagnostic::tests::detail::smaller_gelu_cases;
using vexa_trivial_test::diagnostic::tests::detail::walk_case;
using vexa_trivial_test::diagnostic::tests::detail::walk_reorder;

// Every position 0 to count - 1 exactly once, in any order.
bool each_once(std::vector<std::uint32_t> positions, std::uint32_t count) {
  // Sorting the by-value copy and comparing it with 0, 1, ..., count - 1 catches gaps, duplicates
  // and a wrong length together: {2, 0, 1} passes for a count of 3, {0, 0, 2} and {0, 1} do not.
  std::vector<std::uint32_t> all(count);
  std::iota(all.begin(), all.end(), std::uint32_t{0});
  std::sort(positions.begin(), positions.end());
  return positions == all;
}

}  // namespace

TEST_CASE("the walk compares every element once, each group on the worker it is dealt to",
          "[gelu]") {
  struct Case {
    GeluCase shape;
    // Index is the worker, value the number of groups it gets. 7 × 48 is 336 elements or 21
    // groups: three full rounds of six, then one more each for workers 0 to 2.
    std::array<std::uint32_t, 6> groups_per_worker;
  };
  const Case cases[] = {
      {{1, 16}, {1, 0, 0, 0, 0, 0}},          // one group, worker 0 alone
      {{2, 32}, {1, 1, 1, 1, 0, 0}},          // four groups, workers 4 and 5 idle
      {{7, 48}, {4, 4, 4, 3, 3, 3}},          // groups left over after whole rounds of six
      {{64, 128}, {86, 86, 85, 85, 85, 85}},  // 512 groups, the largest position 8191
  };
  for (const Case& c : cases) {
    CAPTURE(c.shape.rows, c.shape.columns);
    std::vector<GeluComparison> compared;
    REQUIRE(walk_case(c.shape, [&](const GeluComparison& comparison) {
              compared.push_back(comparison);
            }).has_value());

    const std::uint32_t elements = c.shape.rows * c.shape.columns;
    std::vector<std::uint32_t> sources, destinations;
    std::array<std::uint32_t, 6> groups_per_worker{};
    // Starts at the lowest worker, so the first comparison passes the order check whichever worker
    // it names.
    std::uint32_t previous_worker = 0;
    for (const GeluComparison& comparison : compared) {
      CAPTURE(comparison.worker, comparison.source_element, comparison.destination_element);
      sources.push_back(comparison.source_element);
      destinations.push_back(comparison.destination_element);
      // Sixteen elements to a group of eight words; group g is dealt to worker g mod 6.
      const std::uint32_t group = comparison.source_element / 16;
      CHECK(comparison.worker == group % 6);
      // A word moves inside its group and keeps its lane.
      CHECK(comparison.destination_element / 16 == group);
      // Two lanes make a word, so the lane is the element's parity: source element 2 may land on 8
      // but not on 9.
      CHECK(comparison.destination_element % 2 == comparison.source_element % 2);
      // Comparisons arrive worker by worker, not in group order: worker 0 finishes groups 0, 6, 12
      // and so on before worker 1 starts on group 1.
      CHECK(comparison.worker >= previous_worker);
      previous_worker = comparison.worker;
      // Counts a group once, at its first element. at() throws on a worker number above 5 instead
      // of writing past the array.
      if (comparison.source_element % 16 == 0) ++groups_per_worker.at(comparison.worker);
    }
    CHECK(each_once(sources, elements));
    CHECK(each_once(destinations, elements));
    CHECK(groups_per_worker == c.groups_per_worker);
  }
}

TEST_CASE("the check walks 100 cases drawn from its seed, the first ones pinned", "[gelu]") {
  // Written down from the generator once: a change to the seed, the draws or
  // their order changes them.
  const std::vector<GeluCase> first_cases{{27, 128}, {25, 64}, {55, 32},
                                          {5, 128},  {37, 96}, {36, 16}};
  std::vector<GeluCase> drawn;
  std::uint64_t elements_compared = 0;
  std::uint64_t elements_drawn = 0;
  vexa_testkit::CaseRun run;
  REQUIRE(run_gelu_cases(run, [&](const GeluCase& shape) {
            drawn.push_back(shape);
            // Widened before the multiplication, so that the product and the running sum are both
            // 64-bit.
            elements_drawn += std::uint64_t{shape.rows} * shape.columns;
            // Handing the walk's result back lets a storage error in a drawn case fail the whole
            // run.
            return walk_case(shape, [&](const GeluComparison&) { ++elements_compared; });
          }).has_value());
  // Must stop the test when it fails: std::equal below reads six entries of drawn without checking
  // its length.
  REQUIRE(drawn.size() == 100);
  CHECK(std::equal(first_cases.begin(), first_cases.end(), drawn.begin()));
  CHECK(elements_compared == elements_drawn);
  for (const GeluCase& shape : drawn) {
    CAPTURE(shape.rows, shape.columns);
    // The extra parentheses are needed because Catch2 cannot take apart an expression with && in
    // it; CAPTURE supplies the values instead.
    CHECK((shape.rows >= 1 && shape.rows <= 64));
    CHECK((shape.columns >= 16 && shape.columns <= 128 && shape.columns % 16 == 0));
  }
}

TEST_CASE("a case is named by its number and shape", "[gelu]") {
  CHECK(describe_case(17, {3, 48}) == "case 17: rows 3, columns 48");
}

TEST_CASE("a permutation that swaps two words fails the equality assertion", "[gelu]") {
  // Words 1 and 2 exchanged. Word 0 still agrees; Output word 1 holds the logical
  // pair (0, 8), (0, 9), while Left word 1 at elements 2 and 3 holds (0, 2), (0, 3).
  constexpr std::array<std::uint32_t, 8> swapped{0, 1, 4, 5, 2, 6, 3, 7};
  // The walk throws at lane 0 of Output word 1, so the message names (0, 8) and (0, 2) and not the
  // lane 1 pair. It runs twice, once for the exception's type and once for its exact text.
  CHECK_THROWS_AS((void)walk_reorder({1, 16}, swapped), vexa_testkit::Fault);
  CHECK_THROWS_WITH((void)walk_reorder({1, 16}, swapped),
                    "assertion `left == right` failed\n  left: (0, 8)\n right: (0, 2)");
}

TEST_CASE("a storage error ends the walk as an error with its message", "[gelu]") {
  // 24 columns hold whole word groups but no whole Output panel.
  const auto walked = walk_reorder({2, 24}, output_to_left_permutation);
  // Stops the test if the walk passed, since error() may only be read from a failed result.
  REQUIRE_FALSE(walked.has_value());
  CHECK(walked.error().message() ==
        "AMP Output storage dimensions are incompatible with its block shape");
}

TEST_CASE("the walk's word count is guarded arithmetic", "[gelu]") {
  // 65536 × 65536 is exactly 2^32, which plain 32-bit arithmetic would wrap to 0, leaving a walk
  // over no words that appears to pass.
  CHECK_THROWS_WITH((void)walk_reorder({65536, 65536}, output_to_left_permutation),
                    "attempt to multiply with overflow");
}

TEST_CASE("the registered check passes on its 100 drawn shapes", "[gelu]") {
  vexa_testkit::CaseRun run;
  CHECK(randomized_gelu_reorder_preserves_logical_coordinates(run).has_value());
}

TEST_CASE("a failing shape shrinks one extent at a time, halving first", "[gelu]") {
  struct Case {
    GeluCase shape;
    // The expected order matters: rows before columns, and for each extent the half before one
    // step less. Columns step in panels of 16, so 48 is three panels and gives 16, then 32. Where
    // both steps meet, as for 2 rows or 32 columns, the shape is listed once.
    std::vector<GeluCase> smaller;
  };
  const Case cases[] = {
      {{1, 16}, {}},  // the smallest shape
      {{2, 16}, {{1, 16}}},
      {{3, 32}, {{1, 32}, {2, 32}, {3, 16}}},
      {{8, 48}, {{4, 48}, {7, 48}, {8, 16}, {8, 32}}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.shape.rows, c.shape.columns);
    CHECK(smaller_gelu_cases(c.shape) == c.smaller);
  }
}

TEST_CASE("a failing case of the check names its smallest failing shape", "[gelu]") {
  vexa_testkit::CaseRun shrinking = vexa_trivial_test::testing::shrinking_run();
  // A fault planted from 10 rows and 64 columns up: the first case has 27 × 128.
  const auto result =
      run_gelu_cases(shrinking, [](const GeluCase& shape) -> vexa_testkit::Result<void> {
        // Shrinking ends at 10 × 64 because each smaller shape proposed from there passes: 5 × 64
        // and 9 × 64 have too few rows, 10 × 32 and 10 × 48 too few columns.
        if (shape.rows >= 10 && shape.columns >= 64) {
          return std::unexpected(vexa_testkit::Error("too large"));
        }
        return {};
      });
  REQUIRE_FALSE(result.has_value());
  // The context lists the case as drawn first and the shrunk shape after it; the planted "too
  // large" text is not part of it.
  CHECK(result.error().context() ==
        std::vector<std::string>{"case 0: rows 27, columns 128",
                                 "smallest failing variant: rows 10, columns 64"});
}

TEST_CASE("every variant the shrinker proposes, and the smallest, only has fewer rows or columns",
          "[gelu]") {
  // Shapes of the check's own seed, and its smallest and largest.
  std::vector<GeluCase> failing{{1, 16}, {64, 128}, {64, 16}, {1, 128}};
  vexa_testkit::Random random(0x47454C5552454F52);
  for (int drawn = 0; drawn < 8; ++drawn) {
    failing.push_back(vexa_trivial_test::diagnostic::tests::detail::draw_gelu_case(random));
  }
  struct Planted {
    std::string_view name;
    std::function<bool(const GeluCase&)> fails;
  };
  // The odd-row plant is not monotonic: 27 rows fail, 26 pass and 13 fail again, so a smaller
  // shape passing says nothing about those below it.
  const Planted planted[] = {
      {"every shape fails", [](const GeluCase&) { return true; }},
      {"from 10 rows and 64 columns up",
       [](const GeluCase& shape) { return shape.rows >= 10 && shape.columns >= 64; }},
      {"with an odd number of rows", [](const GeluCase& shape) { return shape.rows % 2 == 1; }},
  };
  // Only smaller extents, still a shape the check can draw: at least a row,
  // whole 16-column panels.
  const auto kept = [](const GeluCase& from, const GeluCase& variant) {
    // Equality is allowed in both extents because a shape with no failing smaller variant, such as
    // 1 × 16, is its own smallest.
    return variant.rows <= from.rows && variant.columns <= from.columns && variant.rows >= 1 &&
           variant.columns >= 16 && variant.columns % 16 == 0;
  };
  for (const Planted& plant : planted) {
    for (const GeluCase& shape : failing) {
      // A trail starts from a failure, so shapes the plant accepts have nothing to shrink.
      if (!plant.fails(shape)) continue;
      CAPTURE(plant.name, describe_case(0, shape));
      const auto trail =
          vexa_trivial_test::testing::shrink_trail(shape, &smaller_gelu_cases, plant.fails);
      CAPTURE(describe_case(0, trail.smallest));
      CHECK(kept(shape, trail.smallest));
      for (const auto& [from, variant] : trail.proposals) {
        CAPTURE(describe_case(0, from), describe_case(0, variant));
        CHECK(kept(from, variant));
        // Together with kept, this means at least one extent really shrank, which is what keeps
        // the shrinking from going on forever.
        CHECK(variant != from);
      }
    }
  }
}

TEST_CASE("a walk whose shape proves nothing is guarded, each fault at its own line", "[gelu]") {
  using vexa_trivial_test::diagnostic::tests::detail::reorder_in_range;
  // Doubling this for the two lanes passes 2^32, so the multiplication inside the destination's
  // sum is what faults.
  constexpr std::uint32_t past_the_group = 0xFFFF'FFF0;
  constexpr std::array<std::uint32_t, 8> leaving{past_the_group, 4, 1, 5, 2, 6, 3, 7};
  struct Case {
    std::string_view name;
    GeluCase shape;
    std::array<std::uint32_t, 8> permutation;
    std::string_view fault;
    std::string_view line;  // the code on the line that faults
  };
  const Case cases[] = {
      {"rows × columns past 32 bits",
       {65536, 65536},
       output_to_left_permutation,
       "attempt to multiply with overflow",
       "ops.mul(rows, columns) / lanes"},
      {"a destination word past its group",
       {1, 16},
       leaving,
       "attempt to multiply with overflow",
       "ops.add(ops.mul(lanes, destination), lane)"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    CHECK_FALSE(reorder_in_range(c.shape, c.permutation));
    // The line is looked up by its code text, so moving the statement within the header needs no
    // change here, but rewording it means rewording the table entry too.
    const std::uint32_t line =
        vexa_trivial_test::testing::line_of("vexa-tests/src/gelu_reorder_check.hpp", c.line);
    // Real lines count from 1, so 0 can only mean that the text was not found.
    REQUIRE(line != 0);
    try {
      static_cast<void>(walk_reorder(c.shape, c.permutation));
      // FAIL throws an exception of Catch2's own, which the Fault handler below does not swallow.
      FAIL("no fault");
    } catch (const vexa_testkit::Fault& fault) {
      CHECK(fault.message() == c.fault);
      // Only the ending is compared, because the directory part of a source location depends on
      // how the compiler was given the path.
      CHECK(std::string_view(fault.where().file_name()).ends_with("gelu_reorder_check.hpp"));
      CHECK(fault.where().line() == line);
    }
  }
}

TEST_CASE("the guarded and the plain walk compare the same elements with the same outcome",
          "[gelu]") {
  using vexa_trivial_test::diagnostic::tests::detail::reorder_in_range;
  using vexa_trivial_test::diagnostic::tests::detail::walk_reorder_with;
  constexpr std::array<std::uint32_t, 8> swapped{0, 1, 4, 5, 2, 6, 3, 7};
  // The three shapes with two permutations reach each way a walk can end: passing, a mismatch that
  // throws, and for 2 × 24 a storage error.
  for (const GeluCase shape : {GeluCase{7, 48}, GeluCase{64, 128}, GeluCase{2, 24}}) {
    for (const auto& permutation : {output_to_left_permutation, swapped}) {
      CAPTURE(describe_case(0, shape), permutation);
      // Precondition for a fair comparison: where a sum or product could overflow, the guarded
      // walk faults and the plain one wraps.
      REQUIRE(reorder_in_range(shape, permutation));
      // What each walk compared, and how it ended: "" when it passed.
      const auto walked = [&](auto ops) {
        // Declared outside the try block so that the comparisons recorded before a fault survive
        // it. Both walks must therefore also stop at the same element.
        std::vector<GeluComparison> compared;
        std::string outcome;
        try {
          const auto result = walk_reorder_with(
              ops, shape, permutation,
              [&](const GeluComparison& comparison) { compared.push_back(comparison); });
          if (!result) outcome = result.error().message();
        } catch (const vexa_testkit::Fault& fault) {
          outcome = fault.message();
        }
        return std::pair{compared, outcome};
      };
      CHECK(walked(vexa_testkit::Guarded{}) == walked(vexa_testkit::Unguarded{}));
    }
  }
}
