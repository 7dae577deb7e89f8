// The check diagnostic::tests::randomized_blas_gemm_matches_scalar_reference.
#pragma once

#include "vexa_testkit/error.hpp"
#include "vexa_testkit/registration.hpp"

namespace vexa_trivial_test::diagnostic::tests {

/// TODO: describe what the check proves.
[[nodiscard]] vexa_testkit::Result<void> randomized_blas_gemm_matches_scalar_reference();

/// The check's entry in the registration table.
extern const vexa_testkit::Registration blas_gemm_registration;

}  // namespace vexa_trivial_test::diagnostic::tests
