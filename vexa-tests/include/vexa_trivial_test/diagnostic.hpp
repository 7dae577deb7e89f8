// Host diagnostics: a single-precision matrix product through CBLAS, and the
// index routines for row-major matrices described by a shape.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "vexa_testkit/checked.hpp"
#include "vexa_testkit/error.hpp"

namespace vexa_trivial_test::diagnostic {

/// The operands of a product op(left) × op(right).
enum class Operand { Left, Right };

/// The shape in which `operand` of a `rows` × `inner` by `inner` × `columns`
/// product is stored, [stored rows, stored row length]: the left operand is
/// `rows` × `inner`, or `inner` × `rows` when `transpose` is set; the right one
/// is `inner` × `columns`, or `columns` × `inner` when `transpose` is set.
[[nodiscard]] constexpr std::array<std::uint32_t, 2> stored_shape(Operand operand,
                                                                  std::uint32_t rows,
                                                                  std::uint32_t inner,
                                                                  std::uint32_t columns,
                                                                  bool transpose) {
  std::array<std::uint32_t, 2> logical{};
  switch (operand) {
    case Operand::Left: logical = {rows, inner}; break;
    case Operand::Right: logical = {inner, columns}; break;
  }
  // Stored transposed, the logical columns are the stored rows.
  if (transpose) return {logical[1], logical[0]};
  return logical;
}

/// Sets `output` (`rows` × `columns`, row-major, stride `columns`) to
/// op(left) × op(right) through one in-place `cblas_sgemm` call, with beta 0 so
/// the previous contents of `output` play no part.
///
/// `left` and `right` hold the operands in the shapes that `stored_shape` gives
/// for `transpose_left` and `transpose_right`. A stride is the distance in
/// elements between the starts of two stored rows. Zero dimensions are allowed: the product is then
/// empty, or all zeros when `inner` is 0.
///
/// Errors, tested in this order; none of them touches `output` or calls the
/// library:
/// - "out of range integral type conversion attempted": `rows`, `columns`,
///   `inner`, `left_stride` or `right_stride`, converted in that order, exceeds
///   2147483647;
/// - "host GEMM output dimensions are inconsistent": `output` does not hold
///   exactly `rows` × `columns` elements;
/// - "host GEMM left stride is smaller than its stored row length": `left_stride`
///   is below the stored row length of `left`, or is 0;
/// - "host GEMM left operand is shorter than its dimensions require": `left` ends
///   before the last element the library reads;
/// - the same two for `right` ("host GEMM right stride ...", "host GEMM right
///   operand ...").
[[nodiscard]] vexa_testkit::Result<void> host_sgemm(
    std::span<const float> left, std::span<const float> right, std::span<float> output,
    std::uint32_t rows, std::uint32_t columns, std::uint32_t inner, std::uint32_t left_stride,
    std::uint32_t right_stride, bool transpose_left, bool transpose_right);

/// The flat index of element (`row`, `column`) of matrix number `batch` in a
/// sequence of equally shaped row-major matrices stored back to back. The last
/// two entries of `shape` are the stored row count and row length; earlier
/// entries are not read. With `transpose` set, (`row`, `column`) are coordinates
/// in the transpose of the stored matrix. Nothing is compared with a bound.
///
/// Stops the running check with "attempt to subtract with overflow" when `shape`
/// has fewer than two entries, and with "attempt to multiply with overflow" or
/// "attempt to add with overflow" when the index does not fit in 64 bits.
[[nodiscard]] constexpr std::uint64_t matrix_index(std::span<const std::uint32_t> shape,
                                                   std::uint64_t batch, std::uint32_t row,
                                                   std::uint32_t column, bool transpose) {
  const std::size_t rows_at = vexa_testkit::checked_sub(shape.size(), std::size_t{2});
  const std::uint64_t rows = shape[rows_at];
  const std::uint64_t columns = shape[rows_at + 1];
  if (transpose) std::swap(row, column);
  // Matrices back to back, rows contiguous inside a matrix. One statement per
  // step, so an overflow is reported at the step that caused it.
  const std::uint64_t batch_rows = vexa_testkit::checked_mul(batch, rows);
  const std::uint64_t batch_start = vexa_testkit::checked_mul(batch_rows, columns);
  const std::uint64_t row_start = vexa_testkit::checked_mul(std::uint64_t{row}, columns);
  const std::uint64_t row_in_batch = vexa_testkit::checked_add(batch_start, row_start);
  return vexa_testkit::checked_add(row_in_batch, std::uint64_t{column});
}

/// The number of elements that `shape` describes: its entries multiplied first
/// to last, 1 for an empty shape. Stops the running check with "attempt to
/// multiply with overflow" when a running product does not fit in 64 bits, even
/// if a later entry is 0.
[[nodiscard]] constexpr std::uint64_t product(std::span<const std::uint32_t> shape) {
  std::uint64_t elements = 1;
  for (const std::uint32_t dimension : shape) {
    elements = vexa_testkit::checked_mul(elements, std::uint64_t{dimension});
  }
  return elements;
}

}  // namespace vexa_trivial_test::diagnostic
