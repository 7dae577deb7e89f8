#include <catch2/catch.hpp>

#include <array>
#include <cstdint>

#include "gelu_reorder_check.hpp"
#include "vexa_testkit/fault.hpp"

using vexa_trivial_test::diagnostic::tests::randomized_gelu_reorder_preserves_logical_coordinates;
using vexa_trivial_test::diagnostic::tests::detail::output_to_left_permutation;
using vexa_trivial_test::diagnostic::tests::detail::walk_reorder;

TEST_CASE("the reorder keeps every element's coordinates from the smallest to the largest shape",
          "[gelu]") {
  struct Case {
    std::uint32_t rows, columns;
  };
  const Case cases[] = {
      {1, 16},    // one group, worker 0 alone
      {2, 32},    // four groups, workers 4 and 5 idle
      {7, 48},    // groups left over after whole rounds of six
      {64, 128},  // 512 groups, the largest position 8191
  };
  for (const Case& c : cases) {
    CAPTURE(c.rows, c.columns);
    CHECK(walk_reorder(c.rows, c.columns, output_to_left_permutation).has_value());
  }
}

TEST_CASE("a permutation that swaps two words fails the equality assertion", "[gelu]") {
  // Words 1 and 2 exchanged. Word 0 still agrees; Output word 1 holds the logical
  // pair (0, 8), (0, 9), while Left word 1 at elements 2 and 3 holds (0, 2), (0, 3).
  constexpr std::array<std::uint32_t, 8> swapped{0, 1, 4, 5, 2, 6, 3, 7};
  CHECK_THROWS_AS((void)walk_reorder(1, 16, swapped), vexa_testkit::Fault);
  CHECK_THROWS_WITH((void)walk_reorder(1, 16, swapped),
                    "assertion `left == right` failed\n  left: (0, 8)\n right: (0, 2)");
}

TEST_CASE("a storage error ends the walk as an error with its message", "[gelu]") {
  // 24 columns hold whole word groups but no whole Output panel.
  const auto walked = walk_reorder(2, 24, output_to_left_permutation);
  REQUIRE_FALSE(walked.has_value());
  CHECK(walked.error().message() ==
        "AMP Output storage dimensions are incompatible with its block shape");
}

TEST_CASE("the walk's word count is guarded arithmetic", "[gelu]") {
  CHECK_THROWS_WITH((void)walk_reorder(65536, 65536, output_to_left_permutation),
                    "attempt to multiply with overflow");
}

TEST_CASE("the registered check passes on its 100 drawn shapes", "[gelu]") {
  CHECK(randomized_gelu_reorder_preserves_logical_coordinates().has_value());
}
