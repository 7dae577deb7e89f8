// The check tests::randomized_binding_values_follow_logical_slice_order.
#pragma once

#include "vexa_testkit/error.hpp"
#include "vexa_testkit/registration.hpp"

namespace vexa_trivial_test::tests {

/// TODO: describe what the check proves.
[[nodiscard]] vexa_testkit::Result<void> randomized_binding_values_follow_logical_slice_order();

/// The check's entry in the registration table.
extern const vexa_testkit::Registration binding_values_registration;

}  // namespace vexa_trivial_test::tests
