// The check diagnostic::tests::randomized_gelu_reorder_preserves_logical_coordinates.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "vexa_codegen/storage.hpp"
#include "vexa_testkit/assert.hpp"
#include "vexa_testkit/checked.hpp"
#include "vexa_testkit/error.hpp"
#include "vexa_testkit/random.hpp"
#include "vexa_testkit/registration.hpp"
#include "vexa_testkit/seeded_cases.hpp"

namespace vexa_trivial_test::diagnostic::tests {

namespace detail {

/// The move of a GELU's F16 output from the AMP Output order into the Left order:
/// word i of every group of eight 32-bit words becomes word `permutation[i]` of
/// the same group.
inline constexpr std::array<std::uint32_t, 8> output_to_left_permutation{0, 4, 1, 5, 2, 6, 3, 7};

/// The shape of one case: 1 to 64 rows, 16 to 128 columns in steps of 16.
struct GeluCase {
  std::uint32_t rows = 0;
  std::uint32_t columns = 0;

  friend constexpr bool operator==(const GeluCase&, const GeluCase&) = default;
};

/// Draws one case: `rows`, then the number of 16-column panels.
[[nodiscard]] GeluCase draw_gelu_case(vexa_testkit::Random& random);

/// The case's line in a failure report, "case 17: rows 3, columns 48".
[[nodiscard]] std::string describe_case(std::uint32_t number, const GeluCase& shape);

/// The smaller shapes to try when `shape` fails, most promising first: half
/// the rows, one row fewer, half the 16-column panels, one panel fewer.
[[nodiscard]] std::vector<GeluCase> smaller_gelu_cases(const GeluCase& shape);

/// One element the walk compared: the worker whose group holds it, its
/// position in the Output order and its position after the move in the Left
/// order.
struct GeluComparison {
  std::uint32_t worker = 0;
  std::uint32_t source_element = 0;
  std::uint32_t destination_element = 0;

  friend constexpr bool operator==(const GeluComparison&, const GeluComparison&) = default;
};

// The error of mapping Output position `source_element` or, when that maps,
// Left position `destination_element` of a `rows` × `columns` F16 matrix.
// Out of line and cold, and mapping both again: a walk that kept either
// mapping's error value for it kept its coordinates in memory, which doubled
// the cost of every element.
[[gnu::cold, gnu::noinline]] vexa_testkit::Result<void> storage_failure(
    std::uint32_t rows, std::uint32_t columns, std::uint32_t source_element,
    std::uint32_t destination_element);

/// True when no operation of the walk of `shape` with `permutation` can leave
/// 32 bits: `shape.rows` × `shape.columns` fits, so every element position of
/// the matrix does, and every entry of `permutation` names a word of its
/// group, so no destination lies past the group's end.
[[nodiscard]] constexpr bool reorder_in_range(const GeluCase& shape,
                                              const std::array<std::uint32_t, 8>& permutation) {
  constexpr std::uint64_t most = std::numeric_limits<std::uint32_t>::max();
  // A group starts below words ≤ (2^32 - 1) / 2 and the next one up to 48 words
  // later, so every sum of the walk stays below 2^31 + 48, and twice an element's
  // word plus its lane at most 2 × words - 1.
  return std::uint64_t{shape.rows} * shape.columns <= most &&
         std::ranges::all_of(permutation, [](std::uint32_t word) { return word < 8; });
}

/// Walks every whole group of eight words of a `shape.rows` × `shape.columns`
/// F16 matrix, the groups dealt to six workers in turn (group g to worker
/// g mod 6, each worker's groups in increasing order, worker 0 first), and
/// asserts for each element that its logical (row, column) in the Output order
/// before the move equals that in the Left order after moving word i to word
/// `permutation[i]`. Each element compared is reported to `observe` as a
/// `GeluComparison` before its assertion. Its sums and products are `ops`'s:
/// guarded, or plain where `reorder_in_range` has shown them to fit.
///
/// Returns the `StorageError` of either mapping as an `Error`. A mismatch stops
/// the check with the equality assertion (left: Output coordinates, right: Left
/// coordinates); guarded arithmetic that overflows stops it with its fault.
template <vexa_testkit::Arithmetic Ops, typename Observer>
[[nodiscard]] vexa_testkit::Result<void> walk_reorder_with(
    Ops ops, const GeluCase& shape, const std::array<std::uint32_t, 8>& permutation,
    Observer&& observe) {
  using vexa_codegen::mid::AmpOrder;
  using vexa_codegen::mid::Precision;
  using vexa_codegen::storage::amp_matrix_coordinates;
  constexpr std::uint32_t worker_count = 6;
  constexpr std::uint32_t group_words = 8;
  // The words from one of a worker's groups to its next.
  constexpr std::uint32_t worker_stride = worker_count * group_words;
  // Two F16 elements to a 32-bit word.
  constexpr std::uint32_t lanes = 2;

  const std::uint32_t rows = shape.rows;
  const std::uint32_t columns = shape.columns;
  const std::uint32_t words = ops.mul(rows, columns) / lanes;
  // Without a whole group there is nothing to compare, and nothing to refuse.
  if (words < group_words) return {};
  // Either mapping refuses a shape whatever the position, so asking both once
  // finds the refusal the first element would meet, and leaves the loop with
  // mappings the compiler can see cannot fail.
  if (!amp_matrix_coordinates(AmpOrder::Output, Precision::F16{}, rows, columns, 0) ||
      !amp_matrix_coordinates(AmpOrder::Left, Precision::F16{}, rows, columns, 0)) [[unlikely]] {
    return storage_failure(rows, columns, 0, 0);
  }
  for (std::uint32_t worker = 0; worker < worker_count; ++worker) {
    // Worker w takes groups w, w + 6, w + 12, ... while they lie wholly inside.
    for (std::uint32_t base = ops.mul(worker, group_words); ops.add(base, group_words) <= words;
         base = ops.add(base, worker_stride)) {
      for (std::uint32_t source_word = 0; source_word < group_words; ++source_word) {
        const std::uint32_t destination_word = ops.at(permutation, source_word);
        const std::uint32_t source = ops.add(base, source_word);
        const std::uint32_t destination = ops.add(base, destination_word);
        for (std::uint32_t lane = 0; lane < lanes; ++lane) {
          const std::uint32_t source_element = ops.add(ops.mul(lanes, source), lane);
          const std::uint32_t destination_element = ops.add(ops.mul(lanes, destination), lane);
          const auto source_coordinates = amp_matrix_coordinates(AmpOrder::Output, Precision::F16{},
                                                                 rows, columns, source_element);
          const auto destination_coordinates = amp_matrix_coordinates(
              AmpOrder::Left, Precision::F16{}, rows, columns, destination_element);
          if (!source_coordinates || !destination_coordinates) [[unlikely]] {
            return storage_failure(rows, columns, source_element, destination_element);
          }

          observe(GeluComparison{.worker = worker,
                                 .source_element = source_element,
                                 .destination_element = destination_element});
          // Asserted only once they differ: GCC otherwise packs both pairs for
          // the failure's call on every element.
          if (*source_coordinates != *destination_coordinates) [[unlikely]] {
            vexa_testkit::assert_eq(*source_coordinates, *destination_coordinates);
          }
        }
      }
    }
  }
  return {};
}

/// `walk_reorder_with` plain arithmetic when `reorder_in_range` holds, guarded
/// otherwise.
template <typename Observer = vexa_testkit::Unobserved>
[[nodiscard]] vexa_testkit::Result<void> walk_reorder(
    const GeluCase& shape, const std::array<std::uint32_t, 8>& permutation,
    Observer&& observe = {}) {
  return vexa_testkit::with_arithmetic(reorder_in_range(shape, permutation), [&](auto ops) {
    return walk_reorder_with(ops, shape, permutation, observe);
  });
}

/// The walk of one case of the check: `walk_reorder` with
/// `output_to_left_permutation`.
template <typename Observer = vexa_testkit::Unobserved>
[[nodiscard]] vexa_testkit::Result<void> walk_case(const GeluCase& shape, Observer&& observe = {}) {
  return walk_reorder(shape, output_to_left_permutation, std::forward<Observer>(observe));
}

/// The check's 100 cases as `run` asks, drawn from its seed in order, each handed
/// to `walk`; ends at the first case whose walk returns an error, and returns it.
[[nodiscard]] vexa_testkit::Result<void> run_gelu_cases(
    vexa_testkit::CaseRun& run, const vexa_testkit::CaseWalk<GeluCase>& walk);

}  // namespace detail

/// The seeded cases the check walks.
inline constexpr std::uint32_t gelu_cases = 100;

/// Moving an F16 matrix from the AMP Output order into the Left order with
/// `output_to_left_permutation` keeps every element at its logical (row, column),
/// for 100 random shapes of 1 to 64 rows and 16 to 128 columns in steps of 16.
VEXA_DECLARE_CHECK(randomized_gelu_reorder_preserves_logical_coordinates);

}  // namespace vexa_trivial_test::diagnostic::tests
