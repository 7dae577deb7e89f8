// The three checks of vexa-tests written as a plain test program writes them,
// shared by the baseline programs that time vexa-tests against such programs.
#pragma once

#include <cstdint>

namespace vexa_baseline {

// Each check takes `soak`: it walks that many times its cases, the generator
// carrying on past them, as `vexa-tests --soak` does.

/// What one check did: the comparisons it made and how many of them failed.
/// A case whose routine refuses it counts as one failed comparison.
struct CheckTally {
  std::uint64_t compared = 0;
  std::uint64_t mismatched = 0;

  /// Whether the check compared anything and every comparison held.
  [[nodiscard]] constexpr bool all_matched() const { return compared != 0 && mismatched == 0; }
};

/// The GEMM check: 256 cases of at most 16 × 24 by 24 × 16, each operand
/// stored plain or transposed at random, drawn from the check's seed in its
/// order; every element of `host_sgemm`'s product is compared with a scalar
/// single-precision sum (no fused multiply-adds), within 2.0e-5.
[[nodiscard]] CheckTally blas_gemm_matches_scalar_reference(std::uint32_t soak);
[[nodiscard]] inline CheckTally blas_gemm_matches_scalar_reference() {
  return blas_gemm_matches_scalar_reference(1);
}

/// The GELU check: 100 shapes of 1 to 64 rows and 16 to 128 columns in steps
/// of 16; every element of every whole group of eight words, the groups dealt
/// to six workers in turn, keeps its logical (row, column) when its word moves
/// from the Output order to the Left order by the fixed word permutation.
[[nodiscard]] CheckTally gelu_reorder_preserves_logical_coordinates(std::uint32_t soak);
[[nodiscard]] inline CheckTally gelu_reorder_preserves_logical_coordinates() {
  return gelu_reorder_preserves_logical_coordinates(1);
}

/// The binding check: 256 bindings of 1 to 128 one-element slices on shuffled
/// tiles, packed with each slice's logical index as its value; every 16-bit
/// element of the image is compared with its index.
[[nodiscard]] CheckTally binding_values_follow_logical_slice_order(std::uint32_t soak);
[[nodiscard]] inline CheckTally binding_values_follow_logical_slice_order() {
  return binding_values_follow_logical_slice_order(1);
}

}  // namespace vexa_baseline
