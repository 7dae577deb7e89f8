#include "blas_gemm_check.hpp"

#include <bit>
#include <cmath>
#include <cstddef>
#include <vector>

#include <fmt/format.h>

#include "diagnostic.hpp"
#include "vexa_testkit/assert.hpp"
#include "vexa_testkit/case_context.hpp"
#include "vexa_testkit/checked.hpp"
#include "vexa_testkit/random.hpp"

namespace vexa_trivial_test::diagnostic::tests {

namespace {

using vexa_testkit::checked_add;
using vexa_testkit::checked_at;
using vexa_testkit::checked_mul;

/// "BLASGEMM" in ASCII, most significant byte first.
constexpr std::uint64_t seed = 0x424C415347454D4D;
constexpr std::uint32_t case_count = 256;

}  // namespace

namespace detail {

static_assert(std::bit_cast<std::uint32_t>(tolerance) == 0x37A7C5AC);

float scalar_reference(const GemmCase& gemm, std::span<const float> left,
                       std::span<const float> right, std::uint32_t row, std::uint32_t column) {
  const std::array<std::uint32_t, 2> stored_left = left_shape(gemm);
  const std::array<std::uint32_t, 2> stored_right = right_shape(gemm);
  // Each product and each partial sum is rounded to float on its own
  // statement, so no fused multiply-add or wider accumulator can creep in.
  float sum = 0.0f;
  for (std::uint32_t k = 0; k < gemm.inner; ++k) {
    const float left_element =
        checked_at(left, matrix_index(stored_left, 0, row, k, gemm.transpose_left));
    const float right_element =
        checked_at(right, matrix_index(stored_right, 0, k, column, gemm.transpose_right));
    const float term = left_element * right_element;
    sum = sum + term;
  }
  return sum;
}

void require_matches_scalar_reference(const GemmCase& gemm, std::span<const float> left,
                                      std::span<const float> right,
                                      std::span<const float> accelerated) {
  for (std::uint32_t row = 0; row < gemm.rows; ++row) {
    for (std::uint32_t column = 0; column < gemm.columns; ++column) {
      const float scalar = scalar_reference(gemm, left, right, row, column);
      const std::uint32_t at = checked_add(checked_mul(row, gemm.columns), column);
      const float observed = checked_at(accelerated, at);
      const float difference = observed - scalar;
      const float distance = std::abs(difference);
      // A NaN difference compares false and fails too.
      vexa_testkit::assert_that(distance <= tolerance, "(observed - scalar).abs() <= 2.0e-5");
    }
  }
}

}  // namespace detail

// Where the check's name stands, for its registration below.
constexpr std::uint32_t definition_line = __LINE__ + 1;
vexa_testkit::Result<void> randomized_blas_gemm_matches_scalar_reference() {
  vexa_testkit::Random random(seed);
  for (std::uint32_t case_number = 0; case_number < case_count; ++case_number) {
    // Separate statements fix the draw order.
    const std::uint32_t rows = random.uniform_u32_inclusive(1, 16);
    const std::uint32_t inner = random.uniform_u32_inclusive(1, 24);
    const std::uint32_t columns = random.uniform_u32_inclusive(1, 16);
    const bool transpose_left = random.boolean();
    const bool transpose_right = random.boolean();
    const detail::GemmCase gemm{
        .rows = rows,
        .inner = inner,
        .columns = columns,
        .transpose_left = transpose_left,
        .transpose_right = transpose_right,
    };
    const std::array<std::uint32_t, 2> left_shape = detail::left_shape(gemm);
    const std::array<std::uint32_t, 2> right_shape = detail::right_shape(gemm);

    // Every element of `left` is drawn before any of `right`.
    std::vector<float> left(product(left_shape));
    for (float& element : left) element = random.unit_float() - 0.5f;
    std::vector<float> right(product(right_shape));
    for (float& element : right) element = random.unit_float() - 0.5f;

    auto checked = vexa_testkit::run_case(
        [&] {
          return fmt::format(
              "case {}: rows {}, inner {}, columns {}, transpose_left {}, transpose_right {}",
              case_number, rows, inner, columns, transpose_left, transpose_right);
        },
        [&]() -> vexa_testkit::Result<void> {
          std::vector<float> accelerated(checked_mul(std::size_t{rows}, std::size_t{columns}),
                                         0.0f);
          // The strides are the stored row lengths: the operands are packed tightly.
          if (auto computed =
                  host_sgemm(left, right, accelerated, rows, columns, inner, left_shape[1],
                             right_shape[1], transpose_left, transpose_right);
              !computed) {
            return computed;
          }
          detail::require_matches_scalar_reference(gemm, left, right, accelerated);
          return {};
        });
    if (!checked) return checked;
  }
  return {};
}

constinit const vexa_testkit::Registration blas_gemm_registration = vexa_testkit::unit_test(
    "diagnostic::tests::randomized_blas_gemm_matches_scalar_reference",
    {"vexa-tests/src/blas_gemm_check.cpp", definition_line, 28, definition_line, 73},
    &vexa_testkit::check_wrapper<&randomized_blas_gemm_matches_scalar_reference>);

}  // namespace vexa_trivial_test::diagnostic::tests
