#include "blas_gemm_check.hpp"

#include <bit>

#include <fmt/format.h>

namespace vexa_trivial_test::diagnostic::tests {

namespace {

/// "BLASGEMM" in ASCII, most significant byte first.
constexpr std::uint64_t seed = 0x424C415347454D4D;
constexpr std::uint32_t case_count = 256;

}  // namespace

namespace detail {

static_assert(std::bit_cast<std::uint32_t>(tolerance) == 0x37A7C5AC);

GemmCase draw_gemm_case(vexa_testkit::Random& random) {
  GemmCase gemm;
  // Separate statements fix the draw order.
  gemm.layout.rows = random.uniform_u32_inclusive(1, 16);
  gemm.layout.inner = random.uniform_u32_inclusive(1, 24);
  gemm.layout.columns = random.uniform_u32_inclusive(1, 16);
  gemm.layout.transpose_left = random.boolean();
  gemm.layout.transpose_right = random.boolean();
  // Every element of `left` is drawn before any of `right`.
  gemm.left.resize(product(left_shape(gemm.layout)));
  for (float& element : gemm.left) element = random.unit_float() - 0.5f;
  gemm.right.resize(product(right_shape(gemm.layout)));
  for (float& element : gemm.right) element = random.unit_float() - 0.5f;
  return gemm;
}

std::string describe_case(std::uint32_t number, const GemmCase& gemm) {
  const GemmLayout& layout = gemm.layout;
  return fmt::format(
      "case {}: rows {}, inner {}, columns {}, transpose_left {}, transpose_right {}", number,
      layout.rows, layout.inner, layout.columns, layout.transpose_left, layout.transpose_right);
}

// This file is built with -ffp-contract=off (vexa-tests/CMakeLists.txt): GCC
// fuses a product into the next sum across statements by default wherever the
// target has FMA, and one rounding fewer would make this a different reference.
float scalar_reference(const GemmLayout& gemm, std::span<const float> left,
                       std::span<const float> right, std::uint32_t row, std::uint32_t column) {
  const std::array<std::uint32_t, 2> stored_left = left_shape(gemm);
  const std::array<std::uint32_t, 2> stored_right = right_shape(gemm);
  float sum = 0.0f;
  for (std::uint32_t k = 0; k < gemm.inner; ++k) {
    const float left_element =
        vexa_testkit::checked_at(left, matrix_index(stored_left, 0, row, k, gemm.transpose_left));
    const float right_element = vexa_testkit::checked_at(
        right, matrix_index(stored_right, 0, k, column, gemm.transpose_right));
    const float term = left_element * right_element;
    sum = sum + term;
  }
  return sum;
}

vexa_testkit::Result<void> run_gemm_cases(const CaseWalk<GemmCase>& walk) {
  return run_seeded_cases<GemmCase>(
      seed, case_count, &draw_gemm_case,
      [](std::uint32_t number, const GemmCase& gemm) { return describe_case(number, gemm); }, walk);
}

}  // namespace detail

// Where the check's name stands, for its registration below.
constexpr std::uint32_t definition_line = __LINE__ + 1;
vexa_testkit::Result<void> randomized_blas_gemm_matches_scalar_reference() {
  return detail::run_gemm_cases(
      [](const detail::GemmCase& gemm) { return detail::walk_case(gemm); });
}

constinit const vexa_testkit::Registration blas_gemm_registration = vexa_testkit::unit_test(
    "diagnostic::tests::randomized_blas_gemm_matches_scalar_reference",
    {"vexa-tests/src/blas_gemm_check.cpp", definition_line, 28},
    &vexa_testkit::check_wrapper<&randomized_blas_gemm_matches_scalar_reference>);

}  // namespace vexa_trivial_test::diagnostic::tests
