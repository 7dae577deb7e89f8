// vexa-tests' three checks in a bare main, one after another: the least a
// program making them can cost. Exits 0 when every check passed, 101 (as
// vexa-tests does) otherwise.
#include <cstdio>

#include "baseline_checks.hpp"

int main() {
  struct Check {
    const char* name;
    vexa_baseline::CheckTally (*run)();
  };
  constexpr Check checks[] = {
      {"diagnostic::tests::randomized_blas_gemm_matches_scalar_reference",
       &vexa_baseline::blas_gemm_matches_scalar_reference},
      {"diagnostic::tests::randomized_gelu_reorder_preserves_logical_coordinates",
       &vexa_baseline::gelu_reorder_preserves_logical_coordinates},
      {"tests::randomized_binding_values_follow_logical_slice_order",
       &vexa_baseline::binding_values_follow_logical_slice_order},
  };
  int status = 0;
  for (const Check& check : checks) {
    if (!check.run().all_matched()) {
      std::fputs("FAILED ", stderr);
      std::fputs(check.name, stderr);
      std::fputs("\n", stderr);
      status = 101;
    }
  }
  return status;
}
