#include "registration_table.hpp"

#include <array>

#include "binding_check.hpp"
#include "blas_gemm_check.hpp"
#include "gelu_reorder_check.hpp"

namespace vexa_trivial_test {
namespace {

// The one list of checks. Keep it sorted by name: that is the order of the report.
constexpr std::array<const vexa_testkit::Registration*, 3> table{
    &diagnostic::tests::blas_gemm_registration,
    &diagnostic::tests::gelu_reorder_registration,
    &tests::binding_values_registration,
};

}  // namespace

std::span<const vexa_testkit::Registration* const> registrations() { return table; }

}  // namespace vexa_trivial_test
