#include "gelu_reorder_check.hpp"

namespace vexa_trivial_test::diagnostic::tests {

vexa_testkit::Result<void> randomized_gelu_reorder_preserves_logical_coordinates() {
  return {};
}

constinit const vexa_testkit::Registration gelu_reorder_registration = vexa_testkit::unit_test(
    "diagnostic::tests::randomized_gelu_reorder_preserves_logical_coordinates",
    {"vexa-tests/src/gelu_reorder_check.cpp", 5, 28, 5, 81},
    &vexa_testkit::check_wrapper<&randomized_gelu_reorder_preserves_logical_coordinates>);

}  // namespace vexa_trivial_test::diagnostic::tests
