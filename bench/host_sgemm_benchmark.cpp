// host_sgemm against the bare cblas_sgemm call it makes, on the same 16 × 24 by
// 24 × 16 operands in the same run. Goal: the wrapper's conversions and length
// checks cost at most 5 % over the direct call.
#include <benchmark/benchmark.h>
#include <cblas.h>

#include <cstdint>
#include <vector>

#include "vexa_trivial_test/diagnostic.hpp"

namespace {

constexpr std::uint32_t rows = 16;
constexpr std::uint32_t inner = 24;
constexpr std::uint32_t columns = 16;

// Tightly packed plain operands with values that are neither 0 nor special.
// Both benchmarks use the one instance, so the library sees the same addresses
// and alignment in both.
struct Operands {
  std::vector<float> left = std::vector<float>(std::size_t{rows} * inner);
  std::vector<float> right = std::vector<float>(std::size_t{inner} * columns);
  std::vector<float> output = std::vector<float>(std::size_t{rows} * columns);

  Operands() {
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = static_cast<float>(i % 7) - 3.0f;
    for (std::size_t i = 0; i < right.size(); ++i) right[i] = static_cast<float>(i % 5) - 2.5f;
  }
};

Operands& shared_operands() {
  static Operands operands;
  return operands;
}

void BM_DirectCblasSgemm(benchmark::State& state) {
  Operands& operands = shared_operands();
  for (auto _ : state) {
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, rows, columns, inner, 1.0f,
                operands.left.data(), inner, operands.right.data(), columns, 0.0f,
                operands.output.data(), columns);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DirectCblasSgemm);

void BM_HostSgemm(benchmark::State& state) {
  using vexa_trivial_test::diagnostic::host_sgemm;
  Operands& operands = shared_operands();
  if (!host_sgemm(operands.left, operands.right, operands.output, rows, columns, inner, inner,
                  columns, false, false)) {
    state.SkipWithError("host_sgemm refused the benchmark's operands");
    return;
  }
  for (auto _ : state) {
    auto result = host_sgemm(operands.left, operands.right, operands.output, rows, columns, inner,
                             inner, columns, false, false);
    benchmark::DoNotOptimize(result);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_HostSgemm);

}  // namespace
