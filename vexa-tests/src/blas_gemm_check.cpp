#include "blas_gemm_check.hpp"

#include <bit>
#include <utility>

#include <fmt/format.h>

namespace vexa_trivial_test::diagnostic::tests {

namespace {

/// "BLASGEMM" in ASCII, most significant byte first.
constexpr std::uint64_t seed = 0x424C415347454D4D;

}  // namespace

namespace detail {

static_assert(std::bit_cast<std::uint32_t>(tolerance) == 0x37A7C5AC);

namespace {

GemmLayout draw_gemm_layout(vexa_testkit::Random& random) {
  GemmLayout layout;
  // Separate statements fix the draw order.
  layout.rows = random.uniform_u32_inclusive(1, 16);
  layout.inner = random.uniform_u32_inclusive(1, 24);
  layout.columns = random.uniform_u32_inclusive(1, 16);
  layout.transpose_left = random.boolean();
  layout.transpose_right = random.boolean();
  return layout;
}

}  // namespace

GemmCase draw_gemm_case(vexa_testkit::Random& random) {
  GemmCase gemm;
  gemm.layout = draw_gemm_layout(random);
  // Every element of `left` is drawn before any of `right`.
  gemm.left.resize(product(left_shape(gemm.layout)));
  for (float& element : gemm.left) element = random.unit_float() - 0.5f;
  gemm.right.resize(product(right_shape(gemm.layout)));
  for (float& element : gemm.right) element = random.unit_float() - 0.5f;
  return gemm;
}

void skip_gemm_case(vexa_testkit::Random& random) {
  const GemmLayout layout = draw_gemm_layout(random);
  // One draw per element of either operand.
  random.skip_unit_floats(std::uint64_t{product(left_shape(layout))} +
                          product(right_shape(layout)));
}

std::string describe_case(std::uint32_t number, const GemmCase& gemm) {
  const GemmLayout& layout = gemm.layout;
  return fmt::format(
      "case {}: rows {}, inner {}, columns {}, transpose_left {}, transpose_right {}", number,
      layout.rows, layout.inner, layout.columns, layout.transpose_left, layout.transpose_right);
}

namespace {

// The flat index of logical element (`row`, `column`) of an operand stored
// row-major as `stored`, [stored rows, stored row length], transposed or not.
// Below 2^64 for any 32-bit extents, so it needs no guard; whether it lies
// inside the operand is the reading's to guard.
constexpr std::uint64_t stored_index(const std::array<std::uint32_t, 2>& stored, std::uint32_t row,
                                     std::uint32_t column, bool transpose) {
  if (transpose) std::swap(row, column);
  return std::uint64_t{row} * stored[1] + column;
}

}  // namespace

// This file is built with -ffp-contract=off (vexa-tests/CMakeLists.txt): GCC
// fuses a product into the next sum across statements by default wherever the
// target has FMA, and one rounding fewer would make this a different reference.
namespace {

template <vexa_testkit::Arithmetic Ops>
float scalar_reference_with(Ops ops, const GemmLayout& gemm, std::span<const float> left,
                            std::span<const float> right, std::uint32_t row, std::uint32_t column) {
  const std::array<std::uint32_t, 2> stored_left = left_shape(gemm);
  const std::array<std::uint32_t, 2> stored_right = right_shape(gemm);
  float sum = 0.0f;
  for (std::uint32_t k = 0; k < gemm.inner; ++k) {
    const float left_element = ops.at(left, stored_index(stored_left, row, k, gemm.transpose_left));
    const float right_element =
        ops.at(right, stored_index(stored_right, k, column, gemm.transpose_right));
    const float term = left_element * right_element;
    sum = sum + term;
  }
  return sum;
}

}  // namespace

float scalar_reference(const GemmLayout& gemm, std::span<const float> left,
                       std::span<const float> right, std::uint32_t row, std::uint32_t column) {
  return scalar_reference_with(vexa_testkit::Guarded{}, gemm, left, right, row, column);
}

template <vexa_testkit::Arithmetic Ops>
void compare_with_scalar_reference(Ops ops, const GemmLayout& gemm, std::span<const float> left,
                                   std::span<const float> right, std::span<const float> accelerated,
                                   IndexObserver observe) {
  for (std::uint32_t row = 0; row < gemm.rows; ++row) {
    for (std::uint32_t column = 0; column < gemm.columns; ++column) {
      const float scalar = scalar_reference_with(ops, gemm, left, right, row, column);
      const std::uint32_t at = ops.add(ops.mul(row, gemm.columns), column);
      const float observed = ops.at(accelerated, at);
      const float difference = observed - scalar;
      const float distance = std::abs(difference);
      if (observe.report != nullptr) observe.report(observe.context, at);
      // A NaN difference compares false and fails too.
      vexa_testkit::assert_that(distance <= tolerance, "(observed - scalar).abs() <= 2.0e-5");
    }
  }
}

template void compare_with_scalar_reference(vexa_testkit::Guarded, const GemmLayout&,
                                            std::span<const float>, std::span<const float>,
                                            std::span<const float>, IndexObserver);
template void compare_with_scalar_reference(vexa_testkit::Unguarded, const GemmLayout&,
                                            std::span<const float>, std::span<const float>,
                                            std::span<const float>, IndexObserver);

vexa_testkit::Result<void> run_gemm_cases(vexa_testkit::CaseRun& run,
                                          const vexa_testkit::CaseWalk<GemmCase>& walk) {
  // A failing case shrinks one extent at a time, keeping its values.
  return vexa_testkit::run_seeded_cases<GemmCase>(
      run, seed, gemm_cases, vexa_testkit::SkippableDraw{&draw_gemm_case, &skip_gemm_case},
      &describe_case, walk, &smaller_gemm_cases);
}

}  // namespace detail

// The smaller variants of a failing case.
namespace detail {

namespace {

// `gemm` with the extents of `layout`, none above its own, and its own
// transposes: each logical element still there keeps its value.
GemmCase relaid(const GemmCase& gemm, const GemmLayout& layout) {
  struct OperandField {
    Operand operand;
    std::vector<float> GemmCase::* elements;
    bool GemmLayout::* transposed;
  };
  GemmCase variant{.layout = layout, .left = {}, .right = {}};
  for (const OperandField& field :
       {OperandField{Operand::Left, &GemmCase::left, &GemmLayout::transpose_left},
        OperandField{Operand::Right, &GemmCase::right, &GemmLayout::transpose_right}}) {
    const GemmLayout& from_layout = gemm.layout;
    const std::array<std::uint32_t, 2> from =
        stored_shape(field.operand, from_layout.rows, from_layout.inner, from_layout.columns,
                     from_layout.*field.transposed);
    const std::array<std::uint32_t, 2> to = stored_shape(field.operand, layout.rows, layout.inner,
                                                         layout.columns, layout.*field.transposed);
    // The operand's logical extents: rows × inner on the left, inner × columns on the right.
    const std::array<std::uint32_t, 2> logical =
        stored_shape(field.operand, layout.rows, layout.inner, layout.columns, false);
    std::vector<float>& target = variant.*field.elements;
    target.resize(product(to));
    for (std::uint32_t row = 0; row < logical[0]; ++row) {
      for (std::uint32_t column = 0; column < logical[1]; ++column) {
        vexa_testkit::checked_at(target,
                                 matrix_index(to, 0, row, column, layout.*field.transposed)) =
            vexa_testkit::checked_at(
                gemm.*field.elements,
                matrix_index(from, 0, row, column, from_layout.*field.transposed));
      }
    }
  }
  return variant;
}

}  // namespace

std::vector<GemmCase> smaller_gemm_cases(const GemmCase& gemm) {
  std::vector<GemmCase> smaller;
  for (std::uint32_t GemmLayout::* extent :
       {&GemmLayout::rows, &GemmLayout::inner, &GemmLayout::columns}) {
    const std::uint32_t size = gemm.layout.*extent;
    if (size <= 1) continue;
    GemmLayout layout = gemm.layout;
    if (size / 2 < size - 1) {
      layout.*extent = size / 2;
      smaller.push_back(relaid(gemm, layout));
    }
    layout.*extent = size - 1;
    smaller.push_back(relaid(gemm, layout));
  }
  // The transposes stay as drawn: a failure that needs a transposed operand
  // must still show one, and a variant differs from its case only in extents.
  return smaller;
}

}  // namespace detail

VEXA_CHECK(diagnostic::tests, randomized_blas_gemm_matches_scalar_reference, gemm_cases) {
  return detail::run_gemm_cases(
      case_run, [](const detail::GemmCase& gemm) { return detail::walk_case(gemm); });
}

}  // namespace vexa_trivial_test::diagnostic::tests
