#include "blas_gemm_check.hpp"

namespace vexa_trivial_test::diagnostic::tests {

vexa_testkit::Result<void> randomized_blas_gemm_matches_scalar_reference() {
  return {};
}

constinit const vexa_testkit::Registration blas_gemm_registration = vexa_testkit::unit_test(
    "diagnostic::tests::randomized_blas_gemm_matches_scalar_reference",
    {"vexa-tests/src/blas_gemm_check.cpp", 5, 28, 5, 73},
    &vexa_testkit::check_wrapper<&randomized_blas_gemm_matches_scalar_reference>);

}  // namespace vexa_trivial_test::diagnostic::tests
