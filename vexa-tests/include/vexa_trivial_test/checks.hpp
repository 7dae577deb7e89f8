// The executable's checks, for a program that calls them itself: each takes no
// arguments, walks its default seeded cases and returns success or the error
// that ended it. A failed assertion or an arithmetic fault stops a check with
// a `vexa_testkit::Fault`.
#pragma once

#include <span>

#include "vexa_testkit/error.hpp"
#include "vexa_testkit/registration.hpp"

namespace vexa_trivial_test {

namespace tests {

/// `packed_binding` lays values out by the slices' logical order, whatever
/// physical tiles they sit on, for 256 random bindings.
[[nodiscard]] vexa_testkit::Result<void> randomized_binding_values_follow_logical_slice_order();

}  // namespace tests

namespace diagnostic::tests {

/// 256 random products through OpenBLAS's `cblas_sgemm` agree with a scalar
/// reference within 2.0e-5.
[[nodiscard]] vexa_testkit::Result<void> randomized_blas_gemm_matches_scalar_reference();

/// Moving an F16 matrix from the AMP output order to the left-operand order
/// keeps every element at its logical (row, column), for 100 random shapes.
[[nodiscard]] vexa_testkit::Result<void> randomized_gelu_reorder_preserves_logical_coordinates();

}  // namespace diagnostic::tests

/// Every check's registration, sorted by the bytes of their names.
[[nodiscard]] std::span<const vexa_testkit::Registration* const> registrations();

}  // namespace vexa_trivial_test
