// The three checks run whole and warm, one benchmark each: where a run of
// vexa-tests spends its time beyond loading its libraries.
#include <benchmark/benchmark.h>

#include "binding_check.hpp"
#include "blas_gemm_check.hpp"
#include "gelu_reorder_check.hpp"
#include "vexa_testkit/registration.hpp"

namespace {

using vexa_trivial_test::diagnostic::tests::randomized_blas_gemm_matches_scalar_reference;
using vexa_trivial_test::diagnostic::tests::randomized_gelu_reorder_preserves_logical_coordinates;
using vexa_trivial_test::tests::randomized_binding_values_follow_logical_slice_order;

// Each check as a caller calls it, without arguments: a plain run of its
// default cases, as a default run of vexa-tests hands every check.
template <vexa_testkit::Check check>
void run_check(benchmark::State& state) {
  for (auto _ : state) {
    if (!check()) {
      state.SkipWithError("the check failed");
      return;
    }
  }
}

BENCHMARK(run_check<&randomized_binding_values_follow_logical_slice_order>)
    ->Name("BM_BindingValuesCheck")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(run_check<&randomized_blas_gemm_matches_scalar_reference>)
    ->Name("BM_BlasGemmCheck")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(run_check<&randomized_gelu_reorder_preserves_logical_coordinates>)
    ->Name("BM_GeluReorderCheck")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
