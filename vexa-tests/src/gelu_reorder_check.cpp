/*
 * Seeds the run that draws random matrix shapes and hands each to a walk supplied by the caller.
 * The registered check at the end passes the real walk, which compares element coordinates before
 * and after the move. Smaller shapes are also supplied, so that a failing case can be narrowed
 * down.
 */
#include "gelu_reorder_check.hpp"

#include <expected>

#include <fmt/format.h>

namespace vexa_trivial_test::diagnostic::tests {

namespace {

/// "GELUREOR" in ASCII, most significant byte first.
constexpr std::uint64_t seed = 0x47454C5552454F52;

}  // namespace

namespace detail {

// The upper bounds are exclusive: the second draw gives 1 to 8 panels, so the product is at most 8
// × 16 = 128.
GeluCase draw_gelu_case(vexa_testkit::Random& random) {
  // Two draws per case, rows first.
  const std::uint32_t rows = random.uniform_u32(1, 65);
  const std::uint32_t columns =
      vexa_testkit::checked_mul(random.uniform_u32(1, 9), std::uint32_t{16});
  return {.rows = rows, .columns = columns};
}

std::string describe_case(std::uint32_t number, const GeluCase& shape) {
  return fmt::format("case {}: rows {}, columns {}", number, shape.rows, shape.columns);
}

vexa_testkit::Result<void> storage_failure(std::uint32_t rows, std::uint32_t columns,
                                           std::uint32_t source_element,
                                           std::uint32_t destination_element) {
  using vexa_codegen::mid::AmpOrder;
  using vexa_codegen::mid::Precision;
  using vexa_codegen::storage::amp_matrix_coordinates;
  const auto source =
      amp_matrix_coordinates(AmpOrder::Output, Precision::F16{}, rows, columns, source_element);
  // The source is mapped first, so its error is the one returned when both positions are refused.
  if (!source) return std::unexpected(vexa_testkit::Error(source.error()));
  const auto destination =
      amp_matrix_coordinates(AmpOrder::Left, Precision::F16{}, rows, columns, destination_element);
  if (!destination) return std::unexpected(vexa_testkit::Error(destination.error()));
  return {};
}

vexa_testkit::Result<void> run_gelu_cases(vexa_testkit::CaseRun& run,
                                          const vexa_testkit::CaseWalk<GeluCase>& walk) {
  return vexa_testkit::run_seeded_cases<GeluCase>(
      run, seed, gelu_cases, &draw_gelu_case,
      [](std::uint32_t number, const GeluCase& shape) { return describe_case(number, shape); },
      walk, &smaller_gelu_cases);
}

}  // namespace detail

// The smaller variants of a failing case.
namespace detail {

// Changes one dimension at a time. Rows 5, columns 48 gives (2, 48), (4, 48), (5, 16) and (5, 32);
// rows 1, columns 16 gives nothing, which ends the shrinking.
std::vector<GeluCase> smaller_gelu_cases(const GeluCase& shape) {
  constexpr std::uint32_t panel = 16;
  std::vector<GeluCase> smaller;
  if (shape.rows > 1) {
    // With 2 rows, half and one fewer are both 1, so the half is left out to avoid a duplicate.
    if (shape.rows / 2 < shape.rows - 1) smaller.push_back({shape.rows / 2, shape.columns});
    smaller.push_back({shape.rows - 1, shape.columns});
  }
  if (shape.columns > panel) {
    const std::uint32_t panels = shape.columns / panel;
    // Halves whole panels rather than columns: 48 columns are 3 panels, so this gives 16, where 48
    // / 2 = 24 would not be a multiple of 16.
    if (panels / 2 < panels - 1) smaller.push_back({shape.rows, panels / 2 * panel});
    smaller.push_back({shape.rows, shape.columns - panel});
  }
  return smaller;
}

}  // namespace detail

VEXA_CHECK(diagnostic::tests, randomized_gelu_reorder_preserves_logical_coordinates, gelu_cases) {
  return detail::run_gelu_cases(
      case_run, [](const detail::GeluCase& shape) { return detail::walk_case(shape); });
}

}  // namespace vexa_trivial_test::diagnostic::tests
