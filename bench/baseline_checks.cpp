// The checks as a user's test program would write them: the same seeds, case
// counts, draws in the same order and the same comparisons as vexa-tests'
// checks, with plain arithmetic and no failure reports, so that a baseline
// differs from vexa-tests in its harness alone.
#include "baseline_checks.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <span>
#include <utility>
#include <vector>

#include "vexa_codegen/mid.hpp"
#include "vexa_codegen/storage.hpp"
#include "vexa_package/binding.hpp"
#include "vexa_testkit/error.hpp"
#include "vexa_testkit/random.hpp"
#include "vexa_trivial_test/diagnostic.hpp"
#include "vexa_trivial_test/packed_binding.hpp"

namespace vexa_baseline {

namespace {

using vexa_trivial_test::diagnostic::Operand;
using vexa_trivial_test::diagnostic::stored_shape;

// Element (row, column) of a row-major operand stored as `stored`, transposed
// or not, in plain arithmetic.
std::size_t stored_index(const std::array<std::uint32_t, 2>& stored, std::uint32_t row,
                         std::uint32_t column, bool transpose) {
  if (transpose) std::swap(row, column);
  return std::size_t{row} * stored[1] + column;
}

// This file is built with -ffp-contract=off (bench/CMakeLists.txt), as the
// check's reference is: a fused multiply-add would round once fewer and make
// this a different reference.
float scalar_reference(std::span<const float> left, std::array<std::uint32_t, 2> left_shape,
                       bool transpose_left, std::span<const float> right,
                       std::array<std::uint32_t, 2> right_shape, bool transpose_right,
                       std::uint32_t inner, std::uint32_t row, std::uint32_t column) {
  float sum = 0.0f;
  for (std::uint32_t k = 0; k < inner; ++k) {
    const float left_element = left[stored_index(left_shape, row, k, transpose_left)];
    const float right_element = right[stored_index(right_shape, k, column, transpose_right)];
    const float term = left_element * right_element;
    sum = sum + term;
  }
  return sum;
}

}  // namespace

CheckTally blas_gemm_matches_scalar_reference(std::uint32_t soak) {
  // "BLASGEMM" in ASCII, as the check's seed.
  constexpr std::uint64_t seed = 0x424C415347454D4D;
  constexpr std::uint32_t case_count = 256;
  constexpr float tolerance = 2.0e-5f;

  vexa_testkit::Random random(seed);
  CheckTally tally;
  for (std::uint32_t number = 0; number < case_count * soak; ++number) {
    const std::uint32_t rows = random.uniform_u32_inclusive(1, 16);
    const std::uint32_t inner = random.uniform_u32_inclusive(1, 24);
    const std::uint32_t columns = random.uniform_u32_inclusive(1, 16);
    const bool transpose_left = random.boolean();
    const bool transpose_right = random.boolean();
    const std::array<std::uint32_t, 2> left_shape =
        stored_shape(Operand::Left, rows, inner, columns, transpose_left);
    const std::array<std::uint32_t, 2> right_shape =
        stored_shape(Operand::Right, rows, inner, columns, transpose_right);
    // Every element of the left operand is drawn before any of the right one.
    std::vector<float> left(std::size_t{left_shape[0]} * left_shape[1]);
    for (float& element : left) element = random.unit_float() - 0.5f;
    std::vector<float> right(std::size_t{right_shape[0]} * right_shape[1]);
    for (float& element : right) element = random.unit_float() - 0.5f;

    std::vector<float> product(std::size_t{rows} * columns, 0.0f);
    if (!vexa_trivial_test::diagnostic::host_sgemm(left, right, product, rows, columns, inner,
                                                   left_shape[1], right_shape[1], transpose_left,
                                                   transpose_right)) {
      ++tally.mismatched;
      continue;
    }
    for (std::uint32_t row = 0; row < rows; ++row) {
      for (std::uint32_t column = 0; column < columns; ++column) {
        const float scalar = scalar_reference(left, left_shape, transpose_left, right, right_shape,
                                              transpose_right, inner, row, column);
        const float observed = product[std::size_t{row} * columns + column];
        ++tally.compared;
        // A NaN difference compares false and fails too.
        if (!(std::abs(observed - scalar) <= tolerance)) ++tally.mismatched;
      }
    }
  }
  return tally;
}

CheckTally gelu_reorder_preserves_logical_coordinates(std::uint32_t soak) {
  using vexa_codegen::mid::AmpOrder;
  using vexa_codegen::mid::Precision;
  using vexa_codegen::storage::amp_matrix_coordinates;
  // "GELUREOR" in ASCII, as the check's seed.
  constexpr std::uint64_t seed = 0x47454C5552454F52;
  constexpr std::uint32_t case_count = 100;
  // Word i of every group of eight 32-bit words moves to word permutation[i].
  constexpr std::array<std::uint32_t, 8> permutation{0, 4, 1, 5, 2, 6, 3, 7};
  constexpr std::uint32_t worker_count = 6;
  constexpr std::uint32_t group_words = 8;
  // Two F16 elements to a 32-bit word.
  constexpr std::uint32_t lanes = 2;

  vexa_testkit::Random random(seed);
  CheckTally tally;
  for (std::uint32_t number = 0; number < case_count * soak; ++number) {
    const std::uint32_t rows = random.uniform_u32(1, 65);
    const std::uint32_t columns = random.uniform_u32(1, 9) * 16;
    const std::uint32_t words = rows * columns / lanes;
    // Worker w takes groups w, w + 6, w + 12, ... while they lie wholly inside.
    for (std::uint32_t worker = 0; worker < worker_count; ++worker) {
      for (std::uint32_t base = worker * group_words; base + group_words <= words;
           base += worker_count * group_words) {
        for (std::uint32_t source_word = 0; source_word < group_words; ++source_word) {
          const std::uint32_t destination_word = permutation[source_word];
          for (std::uint32_t lane = 0; lane < lanes; ++lane) {
            const auto source =
                amp_matrix_coordinates(AmpOrder::Output, Precision::F16{}, rows, columns,
                                       lanes * (base + source_word) + lane);
            const auto destination =
                amp_matrix_coordinates(AmpOrder::Left, Precision::F16{}, rows, columns,
                                       lanes * (base + destination_word) + lane);
            ++tally.compared;
            if (!source || !destination || *source != *destination) ++tally.mismatched;
          }
        }
      }
    }
  }
  return tally;
}

CheckTally binding_values_follow_logical_slice_order(std::uint32_t soak) {
  // The eight bytes of "logical_", as the check's seed.
  constexpr std::uint64_t seed = 0x6C6F676963616C5F;
  constexpr std::uint32_t case_count = 256;
  constexpr std::size_t max_slices = 128;
  // One address for every slice: only the tiles differ between the slices.
  constexpr std::uint32_t slice_tile_address = 0x100000;

  vexa_testkit::Random random(seed);
  CheckTally tally;
  for (std::uint32_t number = 0; number < case_count * soak; ++number) {
    const std::size_t count = random.uniform_size_inclusive(1, max_slices);
    std::vector<std::uint32_t> physical(count);
    std::iota(physical.begin(), physical.end(), std::uint32_t{0});
    random.shuffle(physical);

    // Contiguous one-element slices in logical order; the tiles are shuffled.
    vexa_package::Binding binding{.name = "mapped",
                                  .dtype = "f16",
                                  .shape = {static_cast<std::uint32_t>(count)},
                                  .slices = {}};
    binding.slices.reserve(count);
    for (std::size_t logical = 0; logical < count; ++logical) {
      binding.slices.push_back({.tile = physical[logical],
                                .tile_address = slice_tile_address,
                                .file_offset = 2 * std::uint64_t{logical},
                                .size = 2});
    }
    const auto image = vexa_trivial_test::packed_binding(
        binding,
        [](std::uint16_t logical_tile, std::uint32_t,
           std::uint32_t) -> vexa_testkit::Result<std::uint16_t> { return logical_tile; });
    if (!image) {
      ++tally.mismatched;
      continue;
    }
    // Element k, least significant byte first, holds k.
    const std::vector<std::uint8_t>& bytes = *image;
    for (std::size_t k = 0; k < bytes.size() / 2; ++k) {
      const auto decoded = static_cast<std::uint16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8);
      ++tally.compared;
      if (decoded != static_cast<std::uint16_t>(k)) ++tally.mismatched;
    }
  }
  return tally;
}

}  // namespace vexa_baseline
