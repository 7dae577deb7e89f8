// The storage-layout routines: which logical (row, column) element an AMP
// operand stores at a given position.
#pragma once

#include <cstdint>
#include <expected>
#include <utility>
#include <variant>

#include "vexa_codegen/mid.hpp"
#include "vexa_codegen/storage_error.hpp"

namespace vexa_codegen::storage {

/// A logical element position: (row, column).
using Coordinates = std::pair<std::uint32_t, std::uint32_t>;

namespace detail {

template <typename... Visitors>
struct Overloaded : Visitors... {
  using Visitors::operator()...;
};

/// The output operand's panel width, whatever the precision.
inline constexpr std::uint32_t output_panel_width = 16;
/// The column width of a right-operand block.
inline constexpr std::uint32_t right_block_columns = 16;

// The two panel layouts write out their checks rather than share a helper that
// returns the panel size as a std::expected: with that intermediate value GCC 12
// spilled and reloaded every result, four times the cost of the bare formula.

/// Position `linear` of a `rows` × `columns` matrix in the Left layout.
[[nodiscard]] constexpr std::expected<Coordinates, StorageError> left_coordinates(
    std::uint32_t inner, std::uint32_t rows, std::uint32_t columns, std::uint32_t linear) {
  if (columns % inner != 0) return std::unexpected(StorageError::AmpBlock{mid::AmpOrder::Left});
  std::uint32_t panel_elements = 0;
  if (__builtin_mul_overflow(rows, inner, &panel_elements)) {
    return std::unexpected(StorageError::Overflow{});
  }
  // An operand without rows has no panel to place a position in.
  if (panel_elements == 0) return std::unexpected(StorageError::AmpBlock{mid::AmpOrder::Left});
  const std::uint32_t panel = linear / panel_elements;
  const std::uint32_t offset = linear % panel_elements;
  // Panels of `inner` columns, rows contiguous inside a panel. panel × inner is
  // a multiple of inner no larger than `linear`, and inner divides 2^32, so
  // adding a column below inner stays in range.
  return Coordinates{offset / inner, panel * inner + offset % inner};
}

/// Position `linear` of a `rows` × `columns` matrix in the Output layout.
[[nodiscard]] constexpr std::expected<Coordinates, StorageError> output_coordinates(
    std::uint32_t rows, std::uint32_t columns, std::uint32_t linear) {
  if (columns % output_panel_width != 0) {
    return std::unexpected(StorageError::AmpBlock{mid::AmpOrder::Output});
  }
  std::uint32_t panel_elements = 0;
  if (__builtin_mul_overflow(rows, output_panel_width, &panel_elements)) {
    return std::unexpected(StorageError::Overflow{});
  }
  // An operand without rows has no panel to place a position in.
  if (panel_elements == 0) return std::unexpected(StorageError::AmpBlock{mid::AmpOrder::Output});
  const std::uint32_t panel = linear / panel_elements;
  const std::uint32_t offset = linear % panel_elements;
  const std::uint32_t physical_column = offset % output_panel_width;
  const std::uint32_t physical_pair = physical_column / 2;
  // Panels of 16 columns, rows contiguous inside a panel, and within a row
  // physical pair q holding logical pair (q mod 2) × 4 + q div 2. In range for
  // the same reason as the Left layout: the panel start is a multiple of 16.
  const std::uint32_t logical_pair = (physical_pair % 2) * 4 + physical_pair / 2;
  return Coordinates{offset / output_panel_width,
                     panel * output_panel_width + logical_pair * 2 + physical_column % 2};
}

/// The coordinates of the transposed matrix, or the base role's error unchanged.
[[nodiscard]] constexpr std::expected<Coordinates, StorageError> exchanged(
    const std::expected<Coordinates, StorageError>& transposed) {
  if (!transposed) return transposed;
  return Coordinates{transposed->second, transposed->first};
}

}  // namespace detail

/// The micro dimension of `precision`: the panel width of the Left layout and the
/// block height of the right layout. 32 for `F8F143` (any scale exponent), 16 for
/// `F16`, 8 for `F32`.
[[nodiscard]] constexpr std::uint32_t amp_micro_dimension(mid::Precision precision) {
  return std::visit(detail::Overloaded{
                        [](mid::Precision::F8F143) -> std::uint32_t { return 32; },
                        [](mid::Precision::F16) -> std::uint32_t { return 16; },
                        [](mid::Precision::F32) -> std::uint32_t { return 8; },
                    },
                    precision.kind);
}

/// The logical (row, column) stored at position `linear` of a right operand of
/// `rows` × `columns`: blocks of `inner` rows by 16 columns, each stored column by
/// column, the blocks ordered down the rows first.
///
/// Errors: `InvalidView` when `rows` is not a multiple of `inner` or `columns` not a
/// multiple of 16, and when `rows` is 0. `linear` is not bounded: a position past
/// the end maps to a column at or past `columns`.
[[nodiscard]] constexpr std::expected<Coordinates, StorageError> right_matrix_coordinates(
    mid::Precision precision, std::uint32_t rows, std::uint32_t columns, std::uint32_t linear) {
  const std::uint32_t inner = amp_micro_dimension(precision);
  if (rows % inner != 0 || columns % detail::right_block_columns != 0) {
    return std::unexpected(StorageError::InvalidView{});
  }
  // An operand without rows has no row block to place a position in; past
  // this, inner_groups is at least 1.
  if (rows == 0) return std::unexpected(StorageError::InvalidView{});
  // At most 32 × 16.
  const std::uint32_t panel_elements = inner * detail::right_block_columns;
  const std::uint32_t panel = linear / panel_elements;
  const std::uint32_t offset = linear % panel_elements;
  const std::uint32_t inner_groups = rows / inner;
  const std::uint32_t column_group = panel / inner_groups;
  const std::uint32_t inner_group = panel % inner_groups;
  // Blocks of `inner` rows × 16 columns stored column by column, ordered down
  // the rows first. The row stays below `rows`; the column group is at most
  // linear / (16 × inner), so neither sum leaves 32 bits.
  return Coordinates{inner_group * inner + offset % inner,
                     column_group * detail::right_block_columns + offset / inner};
}

/// The logical (row, column) stored at position `linear` of an operand of `role`
/// whose matrix is `rows` × `columns` as the caller sees it; the transposed roles
/// store the `columns` × `rows` transposed matrix in their base role's layout.
///
/// Errors, the first failing check deciding:
/// - `AmpBlock` with role `Left` when the stored row length (`columns`, or `rows`
///   for `TransposedLeft`) is not a multiple of `inner`, or the stored row count is
///   0; `Overflow` when the stored row count × `inner` exceeds 32 bits.
/// - The same with role `Output` and 16 in place of `inner` for `Output` and
///   `TransposedOutput`; their result does not depend on `precision`.
/// - `TransposedRight`: `right_matrix_coordinates` of the transposed shape.
/// - `AmpBlock` carrying `role` itself when `role` lies outside the enumeration
///   (made by a cast), whatever the other arguments.
/// A transposed role reports its base role's error unchanged. `linear` is not
/// bounded: a position past the end maps outside the matrix.
[[nodiscard]] constexpr std::expected<Coordinates, StorageError> amp_matrix_coordinates(
    mid::AmpOrder role, mid::Precision precision, std::uint32_t rows, std::uint32_t columns,
    std::uint32_t linear) {
  switch (role) {
    case mid::AmpOrder::Left:
      return detail::left_coordinates(amp_micro_dimension(precision), rows, columns, linear);
    case mid::AmpOrder::Output: return detail::output_coordinates(rows, columns, linear);
    case mid::AmpOrder::TransposedLeft:
      return detail::exchanged(
          detail::left_coordinates(amp_micro_dimension(precision), columns, rows, linear));
    case mid::AmpOrder::TransposedOutput:
      return detail::exchanged(detail::output_coordinates(columns, rows, linear));
    case mid::AmpOrder::TransposedRight:
      return detail::exchanged(right_matrix_coordinates(precision, columns, rows, linear));
  }
  // A value outside the enumeration, made by a cast, has no layout and so no
  // block shape: refused like any role whose blocks do not fit, naming it.
  return std::unexpected(StorageError::AmpBlock{role});
}

}  // namespace vexa_codegen::storage
