// vexa-tests' three checks as a user's plain GoogleTest program makes them:
// one test each, ending in one expectation, and GoogleTest's own main.
#include <gtest/gtest.h>

#include "baseline_checks.hpp"

namespace {

TEST(DiagnosticTests, RandomizedBlasGemmMatchesScalarReference) {
  EXPECT_TRUE(vexa_baseline::blas_gemm_matches_scalar_reference().all_matched());
}

TEST(DiagnosticTests, RandomizedGeluReorderPreservesLogicalCoordinates) {
  EXPECT_TRUE(vexa_baseline::gelu_reorder_preserves_logical_coordinates().all_matched());
}

TEST(Tests, RandomizedBindingValuesFollowLogicalSliceOrder) {
  EXPECT_TRUE(vexa_baseline::binding_values_follow_logical_slice_order().all_matched());
}

}  // namespace
