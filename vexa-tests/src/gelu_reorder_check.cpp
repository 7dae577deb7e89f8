#include "gelu_reorder_check.hpp"

#include <cstddef>
#include <expected>

#include <fmt/format.h>

#include "vexa_codegen/storage.hpp"
#include "vexa_testkit/assert.hpp"
#include "vexa_testkit/case_context.hpp"
#include "vexa_testkit/checked.hpp"
#include "vexa_testkit/random.hpp"

namespace vexa_trivial_test::diagnostic::tests {

namespace {

using vexa_codegen::mid::AmpOrder;
using vexa_codegen::mid::Precision;
using vexa_codegen::storage::amp_matrix_coordinates;
using vexa_testkit::checked_add;
using vexa_testkit::checked_mul;

/// "GELUREOR" in ASCII, most significant byte first.
constexpr std::uint64_t seed = 0x47454C5552454F52;
constexpr std::uint32_t case_count = 100;
constexpr std::uint32_t worker_count = 6;
constexpr std::uint32_t group_words = 8;
/// The words from one of a worker's groups to its next.
constexpr std::uint32_t worker_stride = worker_count * group_words;
/// Two F16 elements to a 32-bit word.
constexpr std::uint32_t lanes = 2;

}  // namespace

namespace detail {
namespace {

// Out of line and cold: building the error value inline made GCC keep the
// walk's coordinates in memory, which tripled the cost of every element.
[[gnu::cold, gnu::noinline]] vexa_testkit::Result<void> storage_failure(
    vexa_codegen::storage::StorageError error) {
  return std::unexpected(vexa_testkit::Error(error));
}

}  // namespace

vexa_testkit::Result<void> walk_reorder(std::uint32_t rows, std::uint32_t columns,
                                        const std::array<std::uint32_t, 8>& permutation) {
  const std::uint32_t words = checked_mul(rows, columns) / lanes;
  for (std::uint32_t worker = 0; worker < worker_count; ++worker) {
    // Worker w takes groups w, w + 6, w + 12, ... while they lie wholly inside.
    for (std::uint32_t base = checked_mul(worker, group_words);
         checked_add(base, group_words) <= words; base = checked_add(base, worker_stride)) {
      for (std::uint32_t source_word = 0; source_word < group_words; ++source_word) {
        const std::uint32_t destination_word = vexa_testkit::checked_at(permutation, source_word);
        const std::uint32_t source = checked_add(base, source_word);
        const std::uint32_t destination = checked_add(base, destination_word);
        for (std::uint32_t lane = 0; lane < lanes; ++lane) {
          const auto source_coordinates =
              amp_matrix_coordinates(AmpOrder::Output, Precision::F16{}, rows, columns,
                                     checked_add(checked_mul(lanes, source), lane));
          if (!source_coordinates) return storage_failure(source_coordinates.error());
          const auto destination_coordinates =
              amp_matrix_coordinates(AmpOrder::Left, Precision::F16{}, rows, columns,
                                     checked_add(checked_mul(lanes, destination), lane));
          if (!destination_coordinates) return storage_failure(destination_coordinates.error());

          vexa_testkit::assert_eq(*source_coordinates, *destination_coordinates);
        }
      }
    }
  }
  return {};
}

}  // namespace detail

// Where the check's name stands, for its registration below.
constexpr std::uint32_t definition_line = __LINE__ + 1;
vexa_testkit::Result<void> randomized_gelu_reorder_preserves_logical_coordinates() {
  vexa_testkit::Random random(seed);
  for (std::uint32_t test_case = 0; test_case < case_count; ++test_case) {
    // Two draws per case, rows first.
    const std::uint32_t rows = random.uniform_u32(1, 65);
    const std::uint32_t columns = checked_mul(random.uniform_u32(1, 9), std::uint32_t{16});
    auto walked = vexa_testkit::run_case(
        [&] { return fmt::format("case {}: rows {}, columns {}", test_case, rows, columns); },
        [&] { return detail::walk_reorder(rows, columns, detail::output_to_left_permutation); });
    if (!walked) return walked;
  }
  return {};
}

constinit const vexa_testkit::Registration gelu_reorder_registration = vexa_testkit::unit_test(
    "diagnostic::tests::randomized_gelu_reorder_preserves_logical_coordinates",
    {"vexa-tests/src/gelu_reorder_check.cpp", definition_line, 28, definition_line, 81},
    &vexa_testkit::check_wrapper<&randomized_gelu_reorder_preserves_logical_coordinates>);

}  // namespace vexa_trivial_test::diagnostic::tests
