// The check diagnostic::tests::randomized_blas_gemm_matches_scalar_reference.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "vexa_testkit/assert.hpp"
#include "vexa_testkit/checked.hpp"
#include "vexa_testkit/error.hpp"
#include "vexa_testkit/random.hpp"
#include "vexa_testkit/registration.hpp"
#include "vexa_testkit/seeded_cases.hpp"
#include "vexa_trivial_test/diagnostic.hpp"

namespace vexa_trivial_test::diagnostic::tests {

namespace detail {

/// The sizes of one case's product and how its operands are stored.
struct GemmLayout {
  std::uint32_t rows = 0;
  std::uint32_t inner = 0;
  std::uint32_t columns = 0;
  bool transpose_left = false;
  bool transpose_right = false;

  friend constexpr bool operator==(const GemmLayout&, const GemmLayout&) = default;
};

/// One case: its layout and both operands as stored, tightly packed.
struct GemmCase {
  GemmLayout layout;
  std::vector<float> left;
  std::vector<float> right;

  friend bool operator==(const GemmCase&, const GemmCase&) = default;
};

/// The largest difference accepted between the library and the scalar sum: the
/// float nearest to 2.0e-5.
inline constexpr float tolerance = 2.0e-5f;

/// The left operand of `gemm` as stored, [stored rows, stored row length].
[[nodiscard]] constexpr std::array<std::uint32_t, 2> left_shape(const GemmLayout& gemm) {
  return stored_shape(Operand::Left, gemm.rows, gemm.inner, gemm.columns, gemm.transpose_left);
}

/// The right operand of `gemm` as stored, [stored rows, stored row length].
[[nodiscard]] constexpr std::array<std::uint32_t, 2> right_shape(const GemmLayout& gemm) {
  return stored_shape(Operand::Right, gemm.rows, gemm.inner, gemm.columns, gemm.transpose_right);
}

/// Draws one case: `rows`, `inner`, `columns`, `transpose_left`,
/// `transpose_right`, then every element of `left`, then every element of
/// `right`, each uniform in [-0.5, 0.5).
[[nodiscard]] GemmCase draw_gemm_case(vexa_testkit::Random& random);

/// Leaves `random` where `draw_gemm_case` does, drawing the layout but
/// skipping the elements: a case that is not walked costs almost nothing.
void skip_gemm_case(vexa_testkit::Random& random);

/// The case's line in a failure report, "case 3: rows 2, inner 5, columns 1,
/// transpose_left true, transpose_right false".
[[nodiscard]] std::string describe_case(std::uint32_t number, const GemmCase& gemm);

/// The smaller cases to try when `gemm` fails, most promising first: half,
/// then one less, of `rows`, `inner` and `columns` in turn. A variant keeps
/// both transposes, and every logical element that it still has keeps its
/// value.
[[nodiscard]] std::vector<GemmCase> smaller_gemm_cases(const GemmCase& gemm);

/// True when no index of the comparison of `accelerated` with the scalar
/// reference over `left` and `right` can leave its operand or 32 bits: the
/// product's `rows` × `columns` fits and `accelerated` holds it, and each
/// operand holds its stored shape. Every extent is below 2^32, so these
/// products, taken in 64 bits, fit.
[[nodiscard]] constexpr bool comparison_in_range(const GemmLayout& gemm, std::size_t left,
                                                 std::size_t right, std::size_t accelerated) {
  const std::uint64_t rows = gemm.rows;
  const std::uint64_t inner = gemm.inner;
  const std::uint64_t columns = gemm.columns;
  return rows * columns <= std::numeric_limits<std::uint32_t>::max() &&
         rows * columns <= accelerated && rows * inner <= left && inner * columns <= right;
}

/// Element (`row`, `column`) of the product of `left` and `right`, stored as
/// `gemm` says: each product and each partial sum rounded to single precision,
/// summed one after another in increasing k, whatever the compiler's defaults.
/// An index outside either operand stops the running check.
[[nodiscard]] float scalar_reference(const GemmLayout& gemm, std::span<const float> left,
                                     std::span<const float> right, std::uint32_t row,
                                     std::uint32_t column);

/// Where the comparison reports the index of each element it compares: a
/// function and what it is called with, or nothing.
struct IndexObserver {
  const void* context = nullptr;
  void (*report)(const void* context, std::uint32_t at) = nullptr;
};

/// The comparison of `require_matches_scalar_reference`, its reads and
/// indices through `ops`. Defined, for both, where floating point is never
/// fused, with the scalar reference inlined into it.
template <vexa_testkit::Arithmetic Ops>
void compare_with_scalar_reference(Ops ops, const GemmLayout& gemm, std::span<const float> left,
                                   std::span<const float> right, std::span<const float> accelerated,
                                   IndexObserver observe);
extern template void compare_with_scalar_reference(vexa_testkit::Guarded, const GemmLayout&,
                                                   std::span<const float>, std::span<const float>,
                                                   std::span<const float>, IndexObserver);
extern template void compare_with_scalar_reference(vexa_testkit::Unguarded, const GemmLayout&,
                                                   std::span<const float>, std::span<const float>,
                                                   std::span<const float>, IndexObserver);

/// Compares every element of `accelerated` (`rows` × `columns`, row-major),
/// row by row, with its scalar reference, and stops the running check at the
/// first one whose difference exceeds `tolerance` or is NaN, with
/// "assertion failed: (observed - scalar).abs() <= 2.0e-5". The index into
/// `accelerated` of each element compared goes to `observe` before its
/// assertion. Plain arithmetic when `comparison_in_range` holds, guarded
/// otherwise.
template <typename Observer = vexa_testkit::Unobserved>
void require_matches_scalar_reference(const GemmLayout& gemm, std::span<const float> left,
                                      std::span<const float> right,
                                      std::span<const float> accelerated, Observer&& observe = {}) {
  using Observed = std::remove_reference_t<Observer>;
  IndexObserver erased;
  if constexpr (!std::is_same_v<std::remove_cv_t<Observed>, vexa_testkit::Unobserved>) {
    erased = {.context = &observe, .report = [](const void* context, std::uint32_t at) {
                (*static_cast<const Observed*>(context))(at);
              }};
  }
  vexa_testkit::with_arithmetic(
      comparison_in_range(gemm, left.size(), right.size(), accelerated.size()), [&](auto ops) {
        compare_with_scalar_reference(ops, gemm, left, right, accelerated, erased);
      });
}

/// The walk of one case: the product through `host_sgemm`, with the stored row
/// lengths as strides, compared element by element with the scalar reference.
/// Returns the error of `host_sgemm`; `observe` is told as
/// `require_matches_scalar_reference` says.
template <typename Observer = vexa_testkit::Unobserved>
[[nodiscard]] vexa_testkit::Result<void> walk_case(const GemmCase& gemm, Observer&& observe = {}) {
  const GemmLayout& layout = gemm.layout;
  std::vector<float> accelerated(
      vexa_testkit::checked_mul(std::size_t{layout.rows}, std::size_t{layout.columns}), 0.0f);
  // The strides are the stored row lengths: the operands are packed tightly.
  if (auto computed = host_sgemm(gemm.left, gemm.right, accelerated, layout.rows, layout.columns,
                                 layout.inner, left_shape(layout)[1], right_shape(layout)[1],
                                 layout.transpose_left, layout.transpose_right);
      !computed) {
    return computed;
  }
  require_matches_scalar_reference(layout, gemm.left, gemm.right, accelerated,
                                   std::forward<Observer>(observe));
  return {};
}

/// The check's 256 cases as `run` asks, drawn from its seed in order, each handed
/// to `walk`; ends at the first case whose walk returns an error, and returns it.
[[nodiscard]] vexa_testkit::Result<void> run_gemm_cases(
    vexa_testkit::CaseRun& run, const vexa_testkit::CaseWalk<GemmCase>& walk);

}  // namespace detail

/// The seeded cases the check walks.
inline constexpr std::uint32_t gemm_cases = 256;

/// Over 256 seeded cases of at most 16 × 24 by 24 × 16, each operand stored
/// plain or transposed at random, every element of the product that
/// `host_sgemm` computes through the BLAS library is within 2.0e-5 of a scalar
/// single-precision sum over the same stored elements. Returns the error of
/// `host_sgemm` if it refuses a case; stops at the first element out of bounds
/// with "assertion failed: (observed - scalar).abs() <= 2.0e-5".
VEXA_DECLARE_CHECK(randomized_blas_gemm_matches_scalar_reference);

}  // namespace vexa_trivial_test::diagnostic::tests
