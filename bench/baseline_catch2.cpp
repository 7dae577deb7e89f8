// vexa-tests' three checks as a user's plain Catch2 program makes them: one
// test case each, ending in one REQUIRE, and Catch2's own main (the one the
// unit tests link).
#include <catch2/catch.hpp>

#include "baseline_checks.hpp"

TEST_CASE("diagnostic::tests::randomized_blas_gemm_matches_scalar_reference") {
  REQUIRE(vexa_baseline::blas_gemm_matches_scalar_reference().all_matched());
}

TEST_CASE("diagnostic::tests::randomized_gelu_reorder_preserves_logical_coordinates") {
  REQUIRE(vexa_baseline::gelu_reorder_preserves_logical_coordinates().all_matched());
}

TEST_CASE("tests::randomized_binding_values_follow_logical_slice_order") {
  REQUIRE(vexa_baseline::binding_values_follow_logical_slice_order().all_matched());
}
