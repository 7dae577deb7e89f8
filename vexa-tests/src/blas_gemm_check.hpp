// The check diagnostic::tests::randomized_blas_gemm_matches_scalar_reference.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "vexa_testkit/error.hpp"
#include "vexa_testkit/registration.hpp"

namespace vexa_trivial_test::diagnostic::tests {

/// Over 256 seeded cases of at most 16 × 24 by 24 × 16, each operand stored
/// plain or transposed at random, every element of the product that
/// `host_sgemm` computes through the BLAS library is within 2.0e-5 of a scalar
/// single-precision sum over the same stored elements. Returns the error of
/// `host_sgemm` if it refuses a case; stops at the first element out of bounds
/// with "assertion failed: (observed - scalar).abs() <= 2.0e-5".
[[nodiscard]] vexa_testkit::Result<void> randomized_blas_gemm_matches_scalar_reference();

/// The check's entry in the registration table.
extern const vexa_testkit::Registration blas_gemm_registration;

namespace detail {

/// The sizes of one case's product and how its operands are stored.
struct GemmCase {
  std::uint32_t rows = 0;
  std::uint32_t inner = 0;
  std::uint32_t columns = 0;
  bool transpose_left = false;
  bool transpose_right = false;

  friend constexpr bool operator==(const GemmCase&, const GemmCase&) = default;
};

/// The largest difference accepted between the library and the scalar sum: the
/// float nearest to 2.0e-5.
inline constexpr float tolerance = 2.0e-5f;

/// The left operand as stored, [stored rows, stored row length]: `inner` ×
/// `rows` when transposed, else `rows` × `inner`.
[[nodiscard]] constexpr std::array<std::uint32_t, 2> left_shape(const GemmCase& gemm) {
  if (gemm.transpose_left) return {gemm.inner, gemm.rows};
  return {gemm.rows, gemm.inner};
}

/// The right operand as stored: `columns` × `inner` when transposed, else
/// `inner` × `columns`.
[[nodiscard]] constexpr std::array<std::uint32_t, 2> right_shape(const GemmCase& gemm) {
  if (gemm.transpose_right) return {gemm.columns, gemm.inner};
  return {gemm.inner, gemm.columns};
}

/// Element (`row`, `column`) of the product of `left` and `right`, stored as
/// `gemm` says: the single-precision products summed one after another in
/// increasing k. An index outside either operand stops the running check.
[[nodiscard]] float scalar_reference(const GemmCase& gemm, std::span<const float> left,
                                     std::span<const float> right, std::uint32_t row,
                                     std::uint32_t column);

/// Compares every element of `accelerated` (`rows` × `columns`, row-major),
/// row by row, with its scalar reference, and stops the running check at the
/// first one whose difference exceeds `tolerance` or is NaN, with
/// "assertion failed: (observed - scalar).abs() <= 2.0e-5".
void require_matches_scalar_reference(const GemmCase& gemm, std::span<const float> left,
                                      std::span<const float> right,
                                      std::span<const float> accelerated);

}  // namespace detail

}  // namespace vexa_trivial_test::diagnostic::tests
