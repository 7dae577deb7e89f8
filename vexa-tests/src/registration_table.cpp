#include "registration_table.hpp"

#include <array>

#include "binding_check.hpp"
#include "blas_gemm_check.hpp"
#include "gelu_reorder_check.hpp"

namespace vexa_trivial_test {
namespace {

// The one list of checks, one row each, in byte order of their names: the
// order of a default run's report. The registrations are defined beside their
// checks, so the order is held by the table's unit test, not here.
constexpr std::array table{
    &diagnostic::tests::randomized_blas_gemm_matches_scalar_reference_registration,
    &diagnostic::tests::randomized_gelu_reorder_preserves_logical_coordinates_registration,
    &tests::randomized_binding_values_follow_logical_slice_order_registration,
};

}  // namespace

std::span<const vexa_testkit::Registration* const> registrations() { return table; }

}  // namespace vexa_trivial_test
