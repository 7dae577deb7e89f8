/*
 * Checks how a linear storage position turns into a (row, column) pair, or a refusal, for the five
 * AMP roles and the right layout under three precisions. An empty Call picks the right layout, so
 * one helper lets the same tables and loops drive both routines. Hand-worked cases pin exact
 * results at compile time and at run time, and exhaustive sweeps over small shapes then check the
 * general rules: distinct elements, independence from the precision, and agreement between
 * layouts. The helpers that build text serve only the failure messages.
 */
#include <catch2/catch.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vexa_codegen/storage.hpp"

using vexa_codegen::mid::AmpOrder;
using vexa_codegen::mid::Precision;
using vexa_codegen::storage::amp_matrix_coordinates;
using vexa_codegen::storage::amp_micro_dimension;
using vexa_codegen::storage::Coordinates;
using vexa_codegen::storage::right_matrix_coordinates;
using vexa_codegen::storage::StorageError;
using F8F143 = Precision::F8F143;
using F16 = Precision::F16;
using F32 = Precision::F32;
using AmpBlock = StorageError::AmpBlock;
using InvalidView = StorageError::InvalidView;
using Overflow = StorageError::Overflow;

namespace {

using Mapping = std::expected<Coordinates, StorageError>;

/// The routine under test: `amp_matrix_coordinates` for a role, the right layout
/// (`right_matrix_coordinates`) for none.
using Call = std::optional<AmpOrder>;
constexpr Call right_layout = std::nullopt;

// Taking a StorageError lets a caller pass one alternative, such as Overflow{}, and have it
// converted; constexpr makes the result usable in STATIC_REQUIRE.
constexpr Mapping fails(StorageError error) { return std::unexpected(error); }

Mapping map(Call call, Precision precision, std::uint32_t rows, std::uint32_t columns,
            std::uint32_t linear) {
  return call ? amp_matrix_coordinates(*call, precision, rows, columns, linear)
              : right_matrix_coordinates(precision, rows, columns, linear);
}

std::string describe(Call call) {
  // debug_form is found through the namespace of its argument, so it needs no using declaration.
  return call ? std::string(debug_form(*call)) : std::string("right_matrix_coordinates");
}

std::string describe(Precision precision) {
  return std::visit(
      [](auto kind) -> std::string {
        using Kind = decltype(kind);
        // A compile-time branch, because scale_exponent is read only for the kind that is known to
        // have it.
        if constexpr (std::is_same_v<Kind, F8F143>) {
          std::string text = "F8F143 { scale_exponent: ";
          text += std::to_string(kind.scale_exponent);
          text += " }";
          return text;
        } else if constexpr (std::is_same_v<Kind, F16>) {
          return "F16";
        } else {
          // Whatever is neither F8F143 nor F16 ends here, so a further precision would need a
          // branch of its own to avoid being printed as F32.
          return "F32";
        }
      },
      precision.kind);
}

std::string describe_shape(Call call, Precision precision, std::uint32_t rows,
                           std::uint32_t columns) {
  std::string text = describe(call);
  text += ' ';
  text += describe(precision);
  text += ' ';
  text += std::to_string(rows);
  text += " x ";
  text += std::to_string(columns);
  return text;
}

// Shapes that pass the checks: the stored row count is free and the stored row
// length is a multiple of the panel width, or, for the right layout, whole
// blocks of `inner` rows by 16 columns. Steps are (rows, columns).
std::pair<std::uint32_t, std::uint32_t> shape_steps(Call call, std::uint32_t inner) {
  // Here `inner` is the micro dimension of the precision, so F8F143 gives blocks of 32 by 16 and
  // F32 blocks of 8 by 16.
  if (!call) return {inner, 16};
  switch (*call) {
    case AmpOrder::Left: return {1, inner};
    case AmpOrder::TransposedLeft: return {inner, 1};
    case AmpOrder::TransposedRight: return {16, inner};
    case AmpOrder::Output: return {1, 16};
    case AmpOrder::TransposedOutput: return {16, 1};
  }
  // Reached only by a value that is no enumerator. It yields steps of zero, with which the sweep's
  // loops would never advance, so callers must pass a declared role.
  return {};
}

// The transposed roles run the row past the end of the matrix, the others the column.
bool is_transposed(Call call) {
  // An empty Call compares unequal to every role, so the right layout counts as not transposed:
  // its column is what runs past the end.
  return call == AmpOrder::TransposedLeft || call == AmpOrder::TransposedOutput ||
         call == AmpOrder::TransposedRight;
}

const std::array<Call, 6> all_calls{
    AmpOrder::Left,   AmpOrder::TransposedLeft,   AmpOrder::TransposedRight,
    AmpOrder::Output, AmpOrder::TransposedOutput, right_layout};
// The three kinds give micro dimensions of 32, 16 and 8, so a sweep over them meets each block
// size.
const std::array<Precision, 3> all_precisions{F8F143{-5}, F16{}, F32{}};

}  // namespace

namespace Catch {
// Catch looks for this specialization when it expands a failed comparison, so it has to stand
// before the first assertion that compares a Mapping.
template <>
struct StringMaker<Mapping> {
  static std::string convert(const Mapping& mapping) {
    // Must come first: the pair may be read only when the mapping holds a value.
    if (!mapping) return debug_form(mapping.error());
    // Built piece by piece: GCC 12 warns falsely (-Wrestrict) on "(" + string.
    std::string text = "(";
    text += std::to_string(mapping->first);
    text += ", ";
    text += std::to_string(mapping->second);
    text += ')';
    return text;
  }
};
}  // namespace Catch

// A wrong value here stops the build instead of failing the run, and the checks also prove that
// both routines can be evaluated in constant expressions.
TEST_CASE("micro dimension and sample mappings hold at compile time", "[storage]") {
  // The two exponents differ widely, yet the dimension stays 32: it follows from the kind of
  // precision alone.
  STATIC_REQUIRE(amp_micro_dimension(F8F143{-128}) == 32);
  STATIC_REQUIRE(amp_micro_dimension(F8F143{127}) == 32);
  STATIC_REQUIRE(amp_micro_dimension(F16{}) == 16);
  STATIC_REQUIRE(amp_micro_dimension(F32{}) == 8);
  STATIC_REQUIRE(amp_matrix_coordinates(AmpOrder::Left, F16{}, 2, 32, 63) == Coordinates{1, 31});
  STATIC_REQUIRE(amp_matrix_coordinates(AmpOrder::Output, F16{}, 2, 32, 2) == Coordinates{0, 8});
  STATIC_REQUIRE(amp_matrix_coordinates(AmpOrder::TransposedRight, F32{}, 16, 8, 9) ==
                 Coordinates{1, 1});
  // A block holds 32 * 16 = 512 positions, so 600 is position 88 of the second block. Blocks are
  // filled column by column: 88 / 32 = 2 is the column and 88 % 32 = 24 the row inside the block,
  // which starts at row 32, hence (56, 2).
  STATIC_REQUIRE(right_matrix_coordinates(F8F143{}, 64, 16, 600) == Coordinates{56, 2});
  // 24 rows are no multiple of 16, and the refusal names Output, not the transposed role that was
  // asked for.
  STATIC_REQUIRE(amp_matrix_coordinates(AmpOrder::TransposedOutput, F16{}, 24, 16, 0) ==
                 fails(AmpBlock{AmpOrder::Output}));
  // One panel would hold 134217728 * 32 = 2^32 positions, one more than 32 bits can count.
  STATIC_REQUIRE(amp_matrix_coordinates(AmpOrder::Left, F8F143{}, 134217728, 32, 0) ==
                 fails(Overflow{}));
  STATIC_REQUIRE(right_matrix_coordinates(F16{}, 0, 16, 0) == fails(InvalidView{}));
  STATIC_REQUIRE(amp_matrix_coordinates(static_cast<AmpOrder>(5), F16{}, 2, 32, 0) ==
                 fails(AmpBlock{static_cast<AmpOrder>(5)}));
}

TEST_CASE("worked mappings, refusals and the edges of the 32-bit range", "[storage]") {
  struct Case {
    Call call;
    Precision precision;
    std::uint32_t rows, columns, linear;
    Mapping expected;
  };
  // Left with 2 rows and F16 has panels of 2 * 16 = 32 positions, so 63 is position 31 of panel 1:
  // row 31 / 16 = 1, column 16 + 15 = 31. Output also reorders the pairs within 16 columns:
  // position 34 is position 2 of panel 1, its pair 1 lands on pair 4, and the column is 16 + 8 =
  // 24. The overflow limit concerns one panel and not the whole matrix: TransposedLeft with
  // 536870912 rows and 8 columns has 2^32 elements but panels of only 64, and still maps.
  const Case cases[] = {
      // Worked mappings.
      {AmpOrder::Left, F16{}, 2, 32, 15, Coordinates{0, 15}},
      {AmpOrder::Left, F16{}, 2, 32, 16, Coordinates{1, 0}},
      {AmpOrder::Left, F16{}, 2, 32, 32, Coordinates{0, 16}},
      {AmpOrder::Left, F16{}, 2, 32, 63, Coordinates{1, 31}},
      {AmpOrder::Left, F32{}, 3, 16, 8, Coordinates{1, 0}},
      {AmpOrder::Left, F32{}, 3, 16, 24, Coordinates{0, 8}},
      {AmpOrder::Left, F8F143{}, 1, 64, 33, Coordinates{0, 33}},
      {AmpOrder::Output, F16{}, 2, 32, 2, Coordinates{0, 8}},
      {AmpOrder::Output, F16{}, 2, 32, 4, Coordinates{0, 2}},
      {AmpOrder::Output, F16{}, 2, 32, 18, Coordinates{1, 8}},
      {AmpOrder::Output, F16{}, 2, 32, 34, Coordinates{0, 24}},
      {AmpOrder::Output, F32{}, 1, 16, 5, Coordinates{0, 3}},
      {AmpOrder::TransposedLeft, F16{}, 32, 2, 16, Coordinates{0, 1}},
      {AmpOrder::TransposedLeft, F16{}, 32, 2, 32, Coordinates{16, 0}},
      {AmpOrder::TransposedOutput, F16{}, 16, 1, 2, Coordinates{8, 0}},
      {AmpOrder::TransposedRight, F16{}, 32, 32, 1, Coordinates{0, 1}},
      {AmpOrder::TransposedRight, F16{}, 32, 32, 256, Coordinates{0, 16}},
      {AmpOrder::TransposedRight, F32{}, 16, 8, 9, Coordinates{1, 1}},
      {right_layout, F16{}, 32, 32, 1, Coordinates{1, 0}},
      {right_layout, F16{}, 32, 32, 16, Coordinates{0, 1}},
      {right_layout, F16{}, 32, 32, 256, Coordinates{16, 0}},
      {right_layout, F16{}, 32, 32, 512, Coordinates{0, 16}},
      {right_layout, F8F143{}, 64, 16, 600, Coordinates{56, 2}},

      // Block and overflow refusals; a transposed role reports its base role.
      {AmpOrder::Left, F16{}, 4, 24, 0, fails(AmpBlock{AmpOrder::Left})},
      {AmpOrder::TransposedLeft, F16{}, 24, 16, 0, fails(AmpBlock{AmpOrder::Left})},
      {AmpOrder::Output, F32{}, 4, 8, 0, fails(AmpBlock{AmpOrder::Output})},
      {AmpOrder::TransposedOutput, F16{}, 24, 16, 0, fails(AmpBlock{AmpOrder::Output})},
      {AmpOrder::TransposedRight, F16{}, 16, 24, 0, fails(InvalidView{})},
      {AmpOrder::TransposedRight, F16{}, 24, 16, 0, fails(InvalidView{})},
      {AmpOrder::Left, F8F143{}, 134217728, 32, 0, fails(Overflow{})},
      {AmpOrder::Output, F16{}, 268435456, 16, 0, fails(Overflow{})},
      {AmpOrder::TransposedLeft, F32{}, 8, 536870912, 0, fails(Overflow{})},
      // The block check comes before the overflow check.
      {AmpOrder::Left, F8F143{}, 134217728, 33, 0, fails(AmpBlock{AmpOrder::Left})},
      // One below the overflow limit still maps, up to the last 32-bit position.
      {AmpOrder::Left, F8F143{}, 134217727, 32, 4294967295, Coordinates{0, 63}},
      {AmpOrder::Output, F16{}, 268435455, 16, 4294967295, Coordinates{0, 31}},
      {AmpOrder::TransposedLeft, F32{}, 8, 536870911, 4294967295, Coordinates{15, 0}},
      {AmpOrder::TransposedLeft, F32{}, 536870912, 8, 9, Coordinates{1, 1}},

      // Positions past the end are mapped, not refused, even at the top of the range.
      {AmpOrder::Left, F16{}, 3, 16, 48, Coordinates{0, 16}},
      {AmpOrder::TransposedLeft, F16{}, 32, 2, 64, Coordinates{32, 0}},
      {AmpOrder::Left, F16{}, 1, 16, 4294967295, Coordinates{0, 4294967295}},
      {AmpOrder::Output, F16{}, 1, 16, 4294967282, Coordinates{0, 4294967288}},
      {right_layout, F16{}, 16, 16, 4294967295, Coordinates{15, 268435455}},

      // No panel height: refused like a shape the blocks cannot hold.
      {AmpOrder::Left, F16{}, 0, 32, 0, fails(AmpBlock{AmpOrder::Left})},
      {AmpOrder::Output, F32{}, 0, 16, 0, fails(AmpBlock{AmpOrder::Output})},
      {AmpOrder::Output, F16{}, 0, 0, 0, fails(AmpBlock{AmpOrder::Output})},
      {AmpOrder::TransposedLeft, F16{}, 32, 0, 0, fails(AmpBlock{AmpOrder::Left})},
      {AmpOrder::TransposedOutput, F16{}, 16, 0, 0, fails(AmpBlock{AmpOrder::Output})},
      {AmpOrder::TransposedRight, F16{}, 16, 0, 0, fails(InvalidView{})},
      {right_layout, F8F143{}, 0, 16, 0, fails(InvalidView{})},
      // A zero panel count leaves the panel height intact: still mapped, past the end.
      {AmpOrder::Left, F16{}, 2, 0, 5, Coordinates{0, 5}},
      {AmpOrder::TransposedRight, F16{}, 0, 16, 1, Coordinates{0, 1}},
      {right_layout, F16{}, 16, 0, 17, Coordinates{1, 1}},
  };
  for (const Case& c : cases) {
    CAPTURE(describe_shape(c.call, c.precision, c.rows, c.columns), c.linear);
    // CHECK carries on after a failure, so one run reports every wrong row of the table.
    CHECK(map(c.call, c.precision, c.rows, c.columns, c.linear) == c.expected);
  }
}

TEST_CASE("every position of a valid shape maps to a distinct element of the matrix", "[storage]") {
  // A multiple of every step in use, so the largest shape holds at least two blocks along each
  // side and crossing from one block to the next is covered. It also keeps rows * columns at 4096
  // or less.
  constexpr std::uint32_t limit = 64;
  std::vector<bool> seen;
  for (const Call call : all_calls) {
    for (const Precision precision : all_precisions) {
      const auto [row_step, column_step] = shape_steps(call, amp_micro_dimension(precision));
      for (std::uint32_t rows = row_step; rows <= limit; rows += row_step) {
        for (std::uint32_t columns = column_step; columns <= limit; columns += column_step) {
          CAPTURE(describe_shape(call, precision, rows, columns));
          const std::uint32_t elements = rows * columns;
          // Resets every flag for the new shape while the vector itself is reused.
          seen.assign(elements, false);
          // n positions landing on n distinct elements cover each exactly once.
          std::optional<std::uint32_t> first_bad;
          // Stops at the first fault, so a broken shape gives one failure instead of thousands.
          for (std::uint32_t linear = 0; linear < elements && !first_bad; ++linear) {
            const Mapping mapping = map(call, precision, rows, columns, linear);
            // The order matters: the value is read only if there is one, and the index stays below
            // rows * columns only once both coordinates are known to be in range.
            if (!mapping || mapping->first >= rows || mapping->second >= columns ||
                seen[mapping->first * columns + mapping->second]) {
              first_bad = linear;
            } else {
              seen[mapping->first * columns + mapping->second] = true;
            }
          }
          CHECK(first_bad == std::nullopt);

          // The first position after the last element. For Left with F16 and 3 by 16 it is 48,
          // which maps to (0, 16), one column beyond the matrix.
          const Mapping past_end = map(call, precision, rows, columns, elements);
          // REQUIRE ends the test here on a refusal, because the next line reads the value.
          REQUIRE(past_end.has_value());
          // The inner parentheses make the whole conditional one operand; without them Catch would
          // capture only its condition.
          CHECK((is_transposed(call) ? past_end->first >= rows : past_end->second >= columns));
        }
      }
    }
  }
}

TEST_CASE("the output layouts do not depend on the precision", "[storage]") {
  for (const AmpOrder role : {AmpOrder::Output, AmpOrder::TransposedOutput}) {
    // The side that may have any length takes every value up to 64, while the other moves in whole
    // panels of 16.
    for (std::uint32_t short_side = 1; short_side <= 64; ++short_side) {
      for (std::uint32_t panel_side = 16; panel_side <= 64; panel_side += 16) {
        const bool plain = role == AmpOrder::Output;
        const std::uint32_t rows = plain ? short_side : panel_side;
        const std::uint32_t columns = plain ? panel_side : short_side;
        CAPTURE(describe_shape(role, F16{}, rows, columns));
        // Differences are counted and checked once per shape, which avoids an assertion for every
        // position.
        std::uint32_t differing = 0;
        // A few positions past the end too: those are mapped alike as well.
        for (std::uint32_t linear = 0; linear < rows * columns + 32; ++linear) {
          const Mapping f16 = amp_matrix_coordinates(role, F16{}, rows, columns, linear);
          // Equal refusals would pass this comparison too; that these shapes do map is established
          // by the sweep over valid shapes above.
          if (amp_matrix_coordinates(role, F8F143{3}, rows, columns, linear) != f16 ||
              amp_matrix_coordinates(role, F32{}, rows, columns, linear) != f16) {
            ++differing;
          }
        }
        CHECK(differing == 0);
      }
    }
  }
  // Refusals do not depend on it either.
  for (const Precision precision : all_precisions) {
    // 40 is a multiple of 8, the micro dimension of F32, but not of 16, so a check against the
    // precision's own dimension would wrongly accept it.
    CHECK(amp_matrix_coordinates(AmpOrder::Output, precision, 4, 40, 0) ==
          fails(AmpBlock{AmpOrder::Output}));
  }
}

TEST_CASE("for F16 the output and left layouts agree word pair by word pair", "[storage]") {
  // Pair i of a group of 16 in the output layout holds what pair p[i] holds in the left one. For i
  // = 1, output position 2 and left position 2 * 4 = 8 both map to column 8.
  constexpr std::array<std::uint32_t, 8> p{0, 4, 1, 5, 2, 6, 3, 7};
  for (std::uint32_t rows = 1; rows <= 64; ++rows) {
    for (std::uint32_t columns = 16; columns <= 64; columns += 16) {
      CAPTURE(rows, columns);
      std::uint32_t differing = 0;
      // The division is exact, since columns is a multiple of 16.
      for (std::uint32_t g = 0; g < rows * columns / 16; ++g) {
        for (std::uint32_t i = 0; i < 8; ++i) {
          for (std::uint32_t lane = 0; lane < 2; ++lane) {
            const Mapping output = amp_matrix_coordinates(AmpOrder::Output, F16{}, rows, columns,
                                                          16 * g + 2 * i + lane);
            const Mapping left = amp_matrix_coordinates(AmpOrder::Left, F16{}, rows, columns,
                                                        16 * g + 2 * p[i] + lane);
            // Testing `output` as well keeps two equal refusals from passing as agreement.
            if (!output || output != left) ++differing;
          }
        }
      }
      CHECK(differing == 0);
    }
  }
}

TEST_CASE("a role outside AmpOrder is refused as an AmpBlock that carries it", "[storage]") {
  // One past each end of the enumeration, and the ends of its int range.
  const AmpOrder strays[] = {static_cast<AmpOrder>(5), static_cast<AmpOrder>(-1),
                             static_cast<AmpOrder>(std::numeric_limits<int>::max()),
                             static_cast<AmpOrder>(std::numeric_limits<int>::min())};
  struct Shape {
    std::uint32_t rows, columns, linear;
  };
  // A shape every role accepts, no extents, and one past every overflow limit.
  const Shape shapes[] = {{64, 64, 0}, {0, 0, 0}, {4294967295, 4294967295, 4294967295}};
  // The first shape suits every declared role, so its refusal can come only from the role; the
  // other two show that the role is judged before the extents.
  for (const AmpOrder role : strays) {
    for (const Precision precision : all_precisions) {
      for (const Shape& shape : shapes) {
        CAPTURE(describe_shape(role, precision, shape.rows, shape.columns), shape.linear);
        // A stray role has no base role to report, so the error must carry the very value passed
        // in.
        CHECK(amp_matrix_coordinates(role, precision, shape.rows, shape.columns, shape.linear) ==
              fails(AmpBlock{role}));
      }
    }
  }
}
