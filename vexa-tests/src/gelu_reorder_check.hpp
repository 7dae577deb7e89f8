// The check diagnostic::tests::randomized_gelu_reorder_preserves_logical_coordinates.
#pragma once

#include "vexa_testkit/error.hpp"
#include "vexa_testkit/registration.hpp"

namespace vexa_trivial_test::diagnostic::tests {

/// TODO: describe what the check proves.
[[nodiscard]] vexa_testkit::Result<void> randomized_gelu_reorder_preserves_logical_coordinates();

/// The check's entry in the registration table.
extern const vexa_testkit::Registration gelu_reorder_registration;

}  // namespace vexa_trivial_test::diagnostic::tests
