// amp_matrix_coordinates against the same layout written as a plain formula
// without checks, over every position of a 64 × 128 F16 matrix. Goal: at most
// 1.5 × the plain formula's time per call, for every role.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "vexa_codegen/storage.hpp"

namespace {

using vexa_codegen::mid::AmpOrder;
using vexa_codegen::mid::Precision;
using vexa_codegen::storage::Coordinates;

constexpr std::uint32_t matrix_rows = 64;
constexpr std::uint32_t matrix_columns = 128;
constexpr std::uint32_t f16_inner = 16;

// Panels of `inner` columns, rows contiguous inside a panel.
inline Coordinates plain_left(std::uint32_t rows, std::uint32_t linear) {
  const std::uint32_t panel_elements = rows * f16_inner;
  const std::uint32_t offset = linear % panel_elements;
  return {offset / f16_inner, linear / panel_elements * f16_inner + offset % f16_inner};
}

// Panels of 16 columns; within a row, physical pair q holds logical pair
// (q mod 2) × 4 + q div 2.
inline Coordinates plain_output(std::uint32_t rows, std::uint32_t linear) {
  const std::uint32_t panel_elements = rows * 16;
  const std::uint32_t offset = linear % panel_elements;
  const std::uint32_t pair = offset % 16 / 2;
  return {offset / 16, linear / panel_elements * 16 + ((pair % 2) * 4 + pair / 2) * 2 + offset % 2};
}

// Blocks of `inner` rows × 16 columns stored column by column, down the rows first.
inline Coordinates plain_right(std::uint32_t rows, std::uint32_t linear) {
  const std::uint32_t panel = linear / (f16_inner * 16);
  const std::uint32_t offset = linear % (f16_inner * 16);
  const std::uint32_t inner_groups = rows / f16_inner;
  return {panel % inner_groups * f16_inner + offset % f16_inner,
          panel / inner_groups * 16 + offset / f16_inner};
}

template <AmpOrder role>
inline Coordinates plain_coordinates(std::uint32_t rows, std::uint32_t columns,
                                     std::uint32_t linear) {
  if constexpr (role == AmpOrder::Left) return plain_left(rows, linear);
  if constexpr (role == AmpOrder::Output) return plain_output(rows, linear);
  const Coordinates transposed = [&] {
    if constexpr (role == AmpOrder::TransposedLeft) return plain_left(columns, linear);
    if constexpr (role == AmpOrder::TransposedOutput) return plain_output(columns, linear);
    return plain_right(columns, linear);
  }();
  return {transposed.second, transposed.first};
}

// Maps every position of the matrix with `map(rows, columns, linear)`. The
// shape goes through DoNotOptimize on every pass, so neither side can fold it
// into constants (and turn its divisions into shifts) where the other could
// not; the loop-invariant work stays hoistable for both alike.
template <typename Map>
void map_every_position(benchmark::State& state, Map map) {
  for (auto _ : state) {
    std::uint32_t rows = matrix_rows;
    std::uint32_t columns = matrix_columns;
    benchmark::DoNotOptimize(rows);
    benchmark::DoNotOptimize(columns);
    for (std::uint32_t linear = 0; linear < matrix_rows * matrix_columns; ++linear) {
      auto mapped = map(rows, columns, linear);
      benchmark::DoNotOptimize(mapped);
    }
  }
  state.SetItemsProcessed(state.iterations() * matrix_rows * matrix_columns);
}

template <AmpOrder role>
void BM_AmpMatrixCoordinates(benchmark::State& state) {
  map_every_position(state, [](std::uint32_t rows, std::uint32_t columns, std::uint32_t linear) {
    return vexa_codegen::storage::amp_matrix_coordinates(role, Precision::F16{}, rows, columns,
                                                         linear);
  });
}

template <AmpOrder role>
void BM_PlainFormula(benchmark::State& state) {
  map_every_position(state, plain_coordinates<role>);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_AmpMatrixCoordinates, AmpOrder::Left);
BENCHMARK_TEMPLATE(BM_PlainFormula, AmpOrder::Left);
BENCHMARK_TEMPLATE(BM_AmpMatrixCoordinates, AmpOrder::TransposedLeft);
BENCHMARK_TEMPLATE(BM_PlainFormula, AmpOrder::TransposedLeft);
BENCHMARK_TEMPLATE(BM_AmpMatrixCoordinates, AmpOrder::TransposedRight);
BENCHMARK_TEMPLATE(BM_PlainFormula, AmpOrder::TransposedRight);
BENCHMARK_TEMPLATE(BM_AmpMatrixCoordinates, AmpOrder::Output);
BENCHMARK_TEMPLATE(BM_PlainFormula, AmpOrder::Output);
BENCHMARK_TEMPLATE(BM_AmpMatrixCoordinates, AmpOrder::TransposedOutput);
BENCHMARK_TEMPLATE(BM_PlainFormula, AmpOrder::TransposedOutput);
