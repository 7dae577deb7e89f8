/*
 * Tests a randomized check that compares the library's matrix product with a plain scalar sum,
 * together with the pieces that check is built from. A seeded generator draws a layout and its two
 * operands, run_gemm_cases hands each drawn case to a callback, and walk_case or a planted fault
 * decides how the case ends. A failing case can then be shrunk through smaller_gemm_cases. Several
 * expectations rest on exact floats, on the order of draws and on the exact wording of faults, so
 * a change to one of these in the check shows up here.
 */
#include <catch2/catch.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "blas_gemm_check.hpp"
#include "shrink_trail.hpp"
#include "shrinking_run.hpp"
#include "source_lines.hpp"
#include "vexa_testkit/fault.hpp"
#include "vexa_trivial_test/diagnostic.hpp"

namespace {

namespace detail = vexa_trivial_test::diagnostic::tests::detail;
using detail::GemmCase;
using detail::GemmLayout;

// Fills outputs before a call and stands in for bad elements. A comparison with NaN is false, so
// an element left unwritten cannot pass as within tolerance.
constexpr float not_a_number = std::numeric_limits<float>::quiet_NaN();
// Compared in full with the fault's message, so rewording the assertion or its bound in the check
// means changing this text too. The condition asks for "<=" to hold, which is why a NaN difference
// fails it.
constexpr std::string_view out_of_tolerance =
    "assertion failed: (observed - scalar).abs() <= 2.0e-5";

// A 1 × 1 by 1 × 1 product: its one element is the product of two.
constexpr GemmLayout one_by_one{
    .rows = 1, .inner = 1, .columns = 1, .transpose_left = false, .transpose_right = false};

}  // namespace

// Goes through the public entry point with a default run, while the tests below call the pieces in
// detail directly.
TEST_CASE("the randomized BLAS GEMM check passes", "[blas_gemm]") {
  vexa_testkit::CaseRun run;
  const auto result =
      vexa_trivial_test::diagnostic::tests::randomized_blas_gemm_matches_scalar_reference(run);
  CHECK(result.has_value());
}

TEST_CASE("the check walks 256 cases drawn from its seed, comparing every element of each",
          "[blas_gemm]") {
  // Written down from the generator once: a change to the seed, the draws or
  // their order changes them.
  struct Pinned {
    // Filled by position as rows, inner, columns, transpose_left, transpose_right. The first entry
    // is thus a 3 × 6 by 6 × 11 product with its left operand stored transposed.
    GemmLayout layout;
    float left_first, left_last, right_first, right_last;
  };
  // Hexadecimal literals write each float exactly, which lets the checks below use == with no
  // tolerance. The first and last element of both operands are pinned, so a draw added or dropped
  // in between would move the later values.
  const Pinned first_cases[] = {
      {{3, 6, 11, true, false}, -0x1.69efdp-2f, -0x1.d4947cp-2f, -0x1.8bee8cp-2f, -0x1.7e1708p-2f},
      {{14, 13, 13, false, false}, -0x1.ddb19p-3f, -0x1.da04a4p-2f, 0x1.7468bp-4f, 0x1.6f6258p-3f},
      {{4, 16, 9, false, false}, -0x1.f48798p-3f, 0x1.67f78p-6f, -0x1.9f8ec8p-2f, -0x1.9cbc2p-3f},
  };
  std::vector<GemmCase> drawn;
  std::vector<bool> every_element_once;
  vexa_testkit::CaseRun run;
  REQUIRE(detail::run_gemm_cases(run, [&](const GemmCase& gemm) {
            drawn.push_back(gemm);
            std::vector<std::uint32_t> compared;
            // The second argument is called with the index of an element in the row-major product,
            // which makes it possible to see what the walk really compared.
            auto walked =
                detail::walk_case(gemm, [&](std::uint32_t at) { compared.push_back(at); });
            // The expected indices are 0 to rows × columns − 1, so 0 to 32 for the 3 × 11 product
            // of case 0. Sorting makes the order irrelevant, but a missing, repeated or extra
            // index still makes the vectors differ.
            std::vector<std::uint32_t> all(std::size_t{gemm.layout.rows} * gemm.layout.columns);
            std::iota(all.begin(), all.end(), std::uint32_t{0});
            std::sort(compared.begin(), compared.end());
            every_element_once.push_back(compared == all);
            // Handing the walk's own result back lets a real mismatch reach the REQUIRE around the
            // run instead of being lost in the callback.
            return walked;
          }).has_value());
  // Stops the test here if too few cases arrived, because the loop below indexes drawn without a
  // bounds check.
  REQUIRE(drawn.size() == 256);
  CHECK(std::all_of(every_element_once.begin(), every_element_once.end(), std::identity{}));
  for (std::size_t i = 0; i < std::size(first_cases); ++i) {
    CAPTURE(i);
    const Pinned& pinned = first_cases[i];
    const GemmCase& gemm = drawn[i];
    CHECK(gemm.layout == pinned.layout);
    // The lengths are required rather than checked, since front and back on an empty vector are
    // undefined. Case 0 needs 3 × 6 = 18 left elements and 6 × 11 = 66 right ones.
    REQUIRE(gemm.left.size() == std::size_t{pinned.layout.rows} * pinned.layout.inner);
    REQUIRE(gemm.right.size() == std::size_t{pinned.layout.inner} * pinned.layout.columns);
    CHECK(gemm.left.front() == pinned.left_first);
    CHECK(gemm.left.back() == pinned.left_last);
    CHECK(gemm.right.front() == pinned.right_first);
    CHECK(gemm.right.back() == pinned.right_last);
  }
}

TEST_CASE("a case is named by its number, sizes and transposes", "[blas_gemm]") {
  // The operands stay empty because the name depends on the layout alone. The three extents
  // differ, so printing two of them in the wrong order would show.
  const GemmCase gemm{.layout = {.rows = 2,
                                 .inner = 5,
                                 .columns = 1,
                                 .transpose_left = true,
                                 .transpose_right = false},
                      .left = {},
                      .right = {}};
  CHECK(detail::describe_case(3, gemm) ==
        "case 3: rows 2, inner 5, columns 1, transpose_left true, transpose_right false");
}

// A shape is the stored row count followed by the stored row length, and a transpose swaps the
// two. The second entry is what a caller passes to host_sgemm as the stride: 5 for the plain 3 × 5
// left operand, 3 for the same operand transposed.
TEST_CASE("the stored shapes give the strides of a tightly packed operand", "[blas_gemm]") {
  constexpr GemmLayout both_transposed{
      .rows = 3, .inner = 5, .columns = 7, .transpose_left = true, .transpose_right = true};
  STATIC_REQUIRE(detail::left_shape(both_transposed) == std::array<std::uint32_t, 2>{5, 3});
  STATIC_REQUIRE(detail::right_shape(both_transposed) == std::array<std::uint32_t, 2>{7, 5});
  constexpr GemmLayout plain{
      .rows = 3, .inner = 5, .columns = 7, .transpose_left = false, .transpose_right = false};
  STATIC_REQUIRE(detail::left_shape(plain) == std::array<std::uint32_t, 2>{3, 5});
  STATIC_REQUIRE(detail::right_shape(plain) == std::array<std::uint32_t, 2>{5, 7});
}

// The four rows store the same two logical matrices, 1 2 3 / 4 5 6 and 7 8 / 9 10 / 11 12, so one
// set of results fits them all. Element (0, 0) is 1·7 + 2·9 + 3·11 = 58 whichever operand is
// transposed. Small integers keep every sum exact.
TEST_CASE("the scalar reference reads the elements the library reads", "[blas_gemm]") {
  struct Case {
    bool transpose_left, transpose_right;
    std::vector<float> left, right;
  };
  const Case cases[] = {
      {false, false, {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}},
      {true, false, {1, 4, 2, 5, 3, 6}, {7, 8, 9, 10, 11, 12}},
      {false, true, {1, 2, 3, 4, 5, 6}, {7, 9, 11, 8, 10, 12}},
      {true, true, {1, 4, 2, 5, 3, 6}, {7, 9, 11, 8, 10, 12}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.transpose_left, c.transpose_right);
    const GemmLayout gemm{.rows = 2,
                          .inner = 3,
                          .columns = 2,
                          .transpose_left = c.transpose_left,
                          .transpose_right = c.transpose_right};
    CHECK(detail::scalar_reference(gemm, c.left, c.right, 0, 0) == 58);
    CHECK(detail::scalar_reference(gemm, c.left, c.right, 0, 1) == 64);
    CHECK(detail::scalar_reference(gemm, c.left, c.right, 1, 0) == 139);
    CHECK(detail::scalar_reference(gemm, c.left, c.right, 1, 1) == 154);

    // Starts as NaN so that an element the library failed to write could not match the reference.
    std::vector<float> accelerated(4, not_a_number);
    // The extents go in as rows, columns, inner, whereas GemmLayout lists inner before columns.
    // Swapping them here would describe another product.
    const auto computed = vexa_trivial_test::diagnostic::host_sgemm(
        c.left, c.right, accelerated, 2, 2, 3, detail::left_shape(gemm)[1],
        detail::right_shape(gemm)[1], c.transpose_left, c.transpose_right);
    REQUIRE(computed.has_value());
    // Ties the two sides together: the same stored operands and transposes, read once by the
    // library and once by the scalar loop, must agree within the tolerance.
    CHECK_NOTHROW(detail::require_matches_scalar_reference(gemm, c.left, c.right, accelerated));
  }
}

TEST_CASE("the scalar reference sums single-precision products in increasing k", "[blas_gemm]") {
  // 1 + 2^-24 rounds back to 1 at every step, so summing first to last keeps
  // 1; any other order, or a wider accumulator, would keep the small terms.
  constexpr float tiny = 0x1p-24f;
  const GemmLayout gemm{
      .rows = 1, .inner = 4, .columns = 1, .transpose_left = false, .transpose_right = false};
  const std::vector<float> left{1, tiny, tiny, tiny};
  const std::vector<float> right{1, 1, 1, 1};
  CHECK(detail::scalar_reference(gemm, left, right, 0, 0) == 1.0f);
  // The three small terms add up exactly to 3 · 2^-24. Adding 1 then lands halfway between 1 +
  // 2^-23 and 1 + 2^-22, and rounding to even picks the latter. Together with the first sum this
  // shows that the result depends on the order of k.
  const std::vector<float> small_first{tiny, tiny, tiny, 1};
  CHECK(detail::scalar_reference(gemm, small_first, right, 0, 0) == 1.0f + 0x1p-22f);
}

TEST_CASE("the scalar reference rounds each product and each sum, never fusing them",
          "[blas_gemm]") {
  // (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24 rounds to 1 + 2^-11 and cancels the first
  // term exactly; a fused multiply-add keeps the 2^-24.
  constexpr float a = 1.0f + 0x1p-12f;
  const GemmLayout gemm{
      .rows = 1, .inner = 2, .columns = 1, .transpose_left = false, .transpose_right = false};
  // The cancelling term has to come first. Were a · a added to an empty sum, a fused step would
  // round it to 1 + 2^-11 as well, and the final result would be 0 either way.
  const std::vector<float> left{1.0f, a};
  const std::vector<float> right{-(1.0f + 0x1p-11f), a};
  CHECK(detail::scalar_reference(gemm, left, right, 0, 0) == 0.0f);
}

TEST_CASE("an element passes up to exactly the tolerance", "[blas_gemm]") {
  // Taken from the check itself, so the boundary rows follow the constant if it changes. The two
  // rows around 0.25 do not: they need a tolerance from 2^-16, about 1.53e-5, up to but not
  // including 2^-15, about 3.05e-5.
  constexpr float tolerance = detail::tolerance;
  constexpr float infinity = std::numeric_limits<float>::infinity();
  struct Case {
    std::string_view name;
    float left, right, observed;
    bool passes;
  };
  // The boundary rows use a left element of 0, which makes the scalar 0 and the difference exactly
  // the observed value. Near a larger scalar, the subtraction could round the boundary away.
  const Case cases[] = {
      {"equal", 0.25f, 0.5f, 0.125f, true},
      {"exactly the tolerance above", 0.0f, 0.5f, tolerance, true},
      {"exactly the tolerance below", 0.0f, 0.5f, -tolerance, true},
      {"the next float above", 0.0f, 0.5f, std::nextafter(tolerance, infinity), false},
      {"the next float below", 0.0f, 0.5f, -std::nextafter(tolerance, infinity), false},
      {"2^-16 away from 0.25", 0.5f, 0.5f, 0.25f + 0x1p-16f, true},
      {"2^-15 away from 0.25", 0.5f, 0.5f, 0.25f + 0x1p-15f, false},
      {"observed NaN", 0.25f, 0.5f, not_a_number, false},
      {"scalar NaN", not_a_number, 0.5f, 0.0f, false},
      {"observed infinite", 0.25f, 0.5f, infinity, false},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    const std::vector<float> left{c.left};
    const std::vector<float> right{c.right};
    const std::vector<float> accelerated{c.observed};
    if (c.passes) {
      CHECK_NOTHROW(detail::require_matches_scalar_reference(one_by_one, left, right, accelerated));
    } else {
      // Matching the message as well as the type separates a failed tolerance from an index fault,
      // which is also a vexa_testkit::Fault.
      CHECK_THROWS_MATCHES(
          detail::require_matches_scalar_reference(one_by_one, left, right, accelerated),
          vexa_testkit::Fault, Catch::Matchers::Message(std::string(out_of_tolerance)));
    }
  }
}

TEST_CASE("the first element out of tolerance ends the comparison", "[blas_gemm]") {
  // A 1 × 2 product whose `accelerated` holds only its first element: reading
  // the second would stop the check with an index fault instead.
  const GemmLayout one_by_two{
      .rows = 1, .inner = 1, .columns = 2, .transpose_left = false, .transpose_right = false};
  const std::vector<float> left{0.5f};
  const std::vector<float> right{0.5f, 0.25f};
  const std::vector<float> wrong_first{0.0f};
  CHECK_THROWS_MATCHES(
      detail::require_matches_scalar_reference(one_by_two, left, right, wrong_first),
      vexa_testkit::Fault, Catch::Matchers::Message(std::string(out_of_tolerance)));
  // Here 0.5 · 0.5 = 0.25 matches, so the comparison moves on to index 1 and faults on the missing
  // element. This proves that the short vector would have been noticed had the first half of the
  // test read past its mismatch.
  const std::vector<float> right_first{0.25f};
  CHECK_THROWS_MATCHES(
      detail::require_matches_scalar_reference(one_by_two, left, right, right_first),
      vexa_testkit::Fault,
      Catch::Matchers::Message("index out of bounds: the len is 1 but the index is 1"));
}

TEST_CASE("a failing product shrinks one extent at a time, halving first", "[blas_gemm]") {
  const GemmLayout layout{
      .rows = 4, .inner = 1, .columns = 3, .transpose_left = true, .transpose_right = false};
  // Each extent is tried at half its size and then at one less, in the order rows, inner, columns:
  // 4 gives 2 and 3, and 3 gives 1 and 2. An inner of 1 gives nothing, because no extent may reach
  // 0. The vectors are compared in order, so the sequence of proposals is part of the expectation.
  const std::vector<GemmLayout> expected{
      {.rows = 2, .inner = 1, .columns = 3, .transpose_left = true, .transpose_right = false},
      {.rows = 3, .inner = 1, .columns = 3, .transpose_left = true, .transpose_right = false},
      {.rows = 4, .inner = 1, .columns = 1, .transpose_left = true, .transpose_right = false},
      {.rows = 4, .inner = 1, .columns = 2, .transpose_left = true, .transpose_right = false},
  };
  const GemmCase gemm{
      .layout = layout, .left = std::vector<float>(4), .right = std::vector<float>(3)};
  std::vector<GemmLayout> layouts;
  for (const GemmCase& variant : detail::smaller_gemm_cases(gemm))
    layouts.push_back(variant.layout);
  CHECK(layouts == expected);
  // With every extent at 1 there is nothing left to propose, which is what brings shrinking to an
  // end.
  CHECK(
      detail::smaller_gemm_cases({.layout = one_by_one, .left = {0.5f}, .right = {0.25f}}).empty());
}

namespace {

// What `variant` changed of `from` beyond shrinking its extents, or nothing:
// an extent that grew, none that shrank (when `shrunk` asks for one), a
// transpose, an operand's length or the value of a logical element.
std::optional<std::string> unkept(const GemmCase& from, const GemmCase& variant, bool shrunk) {
  using vexa_trivial_test::diagnostic::matrix_index;
  const GemmLayout& was = from.layout;
  const GemmLayout& is = variant.layout;
  if (is.rows > was.rows || is.inner > was.inner || is.columns > was.columns) {
    return "an extent grew";
  }
  if (shrunk && is.rows == was.rows && is.inner == was.inner && is.columns == was.columns) {
    return "no extent shrank";
  }
  if (is.transpose_left != was.transpose_left || is.transpose_right != was.transpose_right) {
    return "a transpose changed";
  }
  if (variant.left.size() != std::size_t{is.rows} * is.inner ||
      variant.right.size() != std::size_t{is.inner} * is.columns) {
    return "an operand has the wrong length";
  }
  // Elements are matched by logical position, because a smaller extent changes the stride and so
  // the stored index. In a plain 3 × 5 left operand, element (1, 0) sits at index 5, and after
  // inner shrinks to 2 it sits at index 2. A NaN element would count as changed, since it is
  // unequal to itself.
  for (std::uint32_t row = 0; row < is.rows; ++row) {
    for (std::uint32_t k = 0; k < is.inner; ++k) {
      if (variant.left[matrix_index(detail::left_shape(is), 0, row, k, is.transpose_left)] !=
          from.left[matrix_index(detail::left_shape(was), 0, row, k, was.transpose_left)]) {
        return "a left element changed";
      }
    }
  }
  for (std::uint32_t k = 0; k < is.inner; ++k) {
    for (std::uint32_t column = 0; column < is.columns; ++column) {
      if (variant.right[matrix_index(detail::right_shape(is), 0, k, column, is.transpose_right)] !=
          from.right[matrix_index(detail::right_shape(was), 0, k, column, was.transpose_right)]) {
        return "a right element changed";
      }
    }
  }
  return std::nullopt;
}

}  // namespace

TEST_CASE("every variant the shrinker proposes, and the smallest, only has smaller extents",
          "[blas_gemm]") {
  // Cases of the check's own seed, three of each pair of transposes.
  std::vector<GemmCase> failing;
  std::array<int, 4> of_transposes{};
  vexa_testkit::Random random(0x424C415347454D4D);
  // Ends only when each of the four pairs of transposes has its three cases. Further draws of a
  // full pair are thrown away but still advance the generator.
  while (failing.size() < 12) {
    GemmCase gemm = detail::draw_gemm_case(random);
    // Maps the pair to 0 to 3, with the left transpose worth 2 and the right one 1.
    int& count = of_transposes.at(std::size_t{gemm.layout.transpose_left} * 2 +
                                  std::size_t{gemm.layout.transpose_right});
    if (count == 3) continue;
    ++count;
    failing.push_back(std::move(gemm));
  }
  struct Planted {
    std::string_view name;
    std::function<bool(const GemmCase&)> fails;
  };
  // The second predicate depends on the extents alone, so shrinking has to stop at 2 rows and 3
  // columns. The third depends on the values, so it can stop failing once the cut removes the
  // elements above 0.25.
  const Planted planted[] = {
      {"every product fails", [](const GemmCase&) { return true; }},
      {"from 2 rows and 3 columns up",
       [](const GemmCase& gemm) { return gemm.layout.rows >= 2 && gemm.layout.columns >= 3; }},
      {"while the right operand holds an element above 0.25",
       [](const GemmCase& gemm) {
         return std::any_of(gemm.right.begin(), gemm.right.end(),
                            [](float element) { return element > 0.25f; });
       }},
  };
  for (const Planted& plant : planted) {
    for (const GemmCase& gemm : failing) {
      // Shrinking starts from a failing case, so a case this predicate lets pass has nothing to
      // offer.
      if (!plant.fails(gemm)) continue;
      CAPTURE(plant.name, detail::describe_case(0, gemm));
      const auto trail =
          vexa_trivial_test::testing::shrink_trail(gemm, &detail::smaller_gemm_cases, plant.fails);
      CAPTURE(detail::describe_case(0, trail.smallest));
      // Passes false because the smallest case may be the starting one, when no smaller variant
      // fails. Using "kept" as the fallback puts the reason for a difference into the failure
      // output.
      CHECK(unkept(gemm, trail.smallest, false).value_or("kept") == "kept");
      // Without a proposal the loop below would check nothing and the test would pass idly.
      CHECK_FALSE(trail.proposals.empty());
      for (const auto& [from, variant] : trail.proposals) {
        CAPTURE(detail::describe_case(0, from), detail::describe_case(0, variant));
        // Each variant is held against the case it was proposed from, not the original, so it must
        // be strictly smaller in at least one extent.
        CHECK(unkept(from, variant, true).value_or("kept") == "kept");
      }
    }
  }
}

TEST_CASE("a failing case of the check names its smallest failing product", "[blas_gemm]") {
  vexa_testkit::CaseRun shrinking = vexa_trivial_test::testing::shrinking_run();
  // A fault planted from 3 rows up.
  const auto result =
      detail::run_gemm_cases(shrinking, [](const GemmCase& gemm) -> vexa_testkit::Result<void> {
        // Case 0 has exactly 3 rows, so the run fails on its first case. Variants with 1 or 2 rows
        // go on to the real comparison and pass, which keeps rows at 3 while inner comes down from
        // 6 to 1 and columns from 11 to 1.
        if (gemm.layout.rows >= 3) return std::unexpected(vexa_testkit::Error("too many rows"));
        return detail::walk_case(gemm);
      });
  REQUIRE_FALSE(result.has_value());
  // Required before reading entry 1, which holds the description of the shrunk case.
  REQUIRE(result.error().context().size() == 2);
  // Case 0, 3 × 6 by 6 × 11 with its left operand transposed, keeps its transposes.
  CHECK(result.error().context()[1] ==
        "smallest failing variant: rows 3, inner 1, columns 1, transpose_left true, "
        "transpose_right false");
}

TEST_CASE("a skipped case leaves the generator where drawing it does", "[blas_gemm]") {
  // Every other case skipped on one side: the cases drawn after each skip
  // match those of a run that draws them all.
  vexa_testkit::Random drawing(0x424C415347454D4D);
  vexa_testkit::Random skipping(0x424C415347454D4D);
  for (int number = 0; number < 300; ++number) {
    // Drawn on every pass, also when the other side skips, so both generators should stand at the
    // same place after each pass. The last number, 299, is odd, so even the final skip is followed
    // by a comparison.
    const GemmCase drawn = detail::draw_gemm_case(drawing);
    if (number % 2 == 0) {
      detail::skip_gemm_case(skipping);
    } else {
      CAPTURE(number);
      CHECK(detail::draw_gemm_case(skipping) == drawn);
    }
  }
}

TEST_CASE(
    "a comparison whose operands are shorter than its layout is guarded, each fault at its "
    "own line",
    "[blas_gemm]") {
  struct Case {
    std::string_view name;
    std::vector<float> left, right, accelerated;
    std::string_view fault;
    // Searched for as text in the check's source, so rewriting one of these expressions there
    // means updating its fragment here.
    std::string_view line;  // the code on the line that faults
  };
  // A 1 × 2 by 2 × 1 product: left and right hold two elements, the product one.
  const GemmLayout one_by_two_by_one{
      .rows = 1, .inner = 2, .columns = 1, .transpose_left = false, .transpose_right = false};
  // Only one operand is short in each row, so the fault can come from one place. With a left
  // operand of one element, k = 0 reads well and k = 1 gives index 1 at length 1.
  const Case cases[] = {
      {"left short",
       {0.5f},
       {0.5f, 0.5f},
       {0.5f},
       "index out of bounds: the len is 1 but the index is 1",
       "ops.at(left, stored_index("},
      {"right short",
       {0.5f, 0.5f},
       {0.5f},
       {0.5f},
       "index out of bounds: the len is 1 but the index is 1",
       "ops.at(right, stored_index("},
      {"product short",
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {},
       "index out of bounds: the len is 0 but the index is 0",
       "ops.at(accelerated, at)"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    REQUIRE_FALSE(detail::comparison_in_range(one_by_two_by_one, c.left.size(), c.right.size(),
                                              c.accelerated.size()));
    const std::uint32_t line =
        vexa_trivial_test::testing::line_of("vexa-tests/src/blas_gemm_check.cpp", c.line);
    // A line of 0 means the fragment was not found, and no later comparison would be meaningful.
    REQUIRE(line != 0);
    try {
      detail::require_matches_scalar_reference(one_by_two_by_one, c.left, c.right, c.accelerated);
      // Reached only when nothing was thrown. FAIL throws an exception of the test framework,
      // which the handler for Fault below does not swallow.
      FAIL("no fault");
    } catch (const vexa_testkit::Fault& fault) {
      CHECK(fault.message() == c.fault);
      CHECK(std::string_view(fault.where().file_name()).ends_with("blas_gemm_check.cpp"));
      CHECK(fault.where().line() == line);
    }
  }
}

TEST_CASE("the guarded and the plain comparison compare the same elements with the same outcome",
          "[blas_gemm]") {
  vexa_testkit::Random random(11);
  for (int drawn = 0; drawn < 16; ++drawn) {
    const GemmCase gemm = detail::draw_gemm_case(random);
    const GemmLayout& layout = gemm.layout;
    // The product's exact elements, with one of them off by more than the
    // tolerance in every other case.
    std::vector<float> accelerated(std::size_t{layout.rows} * layout.columns);
    for (std::uint32_t row = 0; row < layout.rows; ++row) {
      for (std::uint32_t column = 0; column < layout.columns; ++column) {
        // Taken from the reference itself, so the difference is exactly 0 until one element is
        // altered.
        accelerated[std::size_t{row} * layout.columns + column] =
            detail::scalar_reference(layout, gemm.left, gemm.right, row, column);
      }
    }
    // The middle element is altered so that some matching elements usually come before it: index
    // 16 of 33 for a 3 × 11 product. A 1 × 1 product has only index 0.
    if (drawn % 2 == 1) accelerated[accelerated.size() / 2] += 1.0f;
    // Both comparisons are given only operands whose lengths suit the layout, as the plain one is
    // meant for such input.
    REQUIRE(detail::comparison_in_range(layout, gemm.left.size(), gemm.right.size(),
                                        accelerated.size()));
    CAPTURE(detail::describe_case(0, gemm));
    // What each comparison compared, and how it ended: "" when it passed.
    const auto compared = [&](auto ops) {
      std::vector<std::uint32_t> indices;
      std::string outcome;
      const auto record = [&](std::uint32_t at) { indices.push_back(at); };
      try {
        // The report is a plain function pointer, so its lambda cannot capture. The recorder
        // travels as an untyped pointer and is cast back to its exact type, and it must stay alive
        // until the comparison returns.
        detail::compare_with_scalar_reference(
            ops, layout, gemm.left, gemm.right, accelerated,
            {.context = &record, .report = [](const void* context, std::uint32_t at) {
               (*static_cast<const decltype(record)*>(context))(at);
             }});
      } catch (const vexa_testkit::Fault& fault) {
        outcome = fault.message();
      }
      return std::pair{indices, outcome};
    };
    const auto guarded = compared(vexa_testkit::Guarded{});
    CHECK(guarded.second == (drawn % 2 == 1 ? out_of_tolerance : ""));
    // Compares the recorded indices in order along with the message, so both must visit the same
    // elements in the same sequence and stop at the same one.
    CHECK(guarded == compared(vexa_testkit::Unguarded{}));
  }
}
