#include "binding_check.hpp"

namespace vexa_trivial_test::tests {

vexa_testkit::Result<void> randomized_binding_values_follow_logical_slice_order() {
  return {};
}

constinit const vexa_testkit::Registration binding_values_registration = vexa_testkit::unit_test(
    "tests::randomized_binding_values_follow_logical_slice_order",
    {"vexa-tests/src/binding_check.cpp", 5, 28, 5, 80},
    &vexa_testkit::check_wrapper<&randomized_binding_values_follow_logical_slice_order>);

}  // namespace vexa_trivial_test::tests
