// One more check, made the way a new one is: its declaration here, its one
// VEXA_CHECK line in spare_check.cpp, and its row in the table.
#pragma once

#include "vexa_testkit/registration.hpp"

namespace vexa_trivial_test::tests {

/// A copy of the binding check under a name of its own, walking the same cases.
VEXA_DECLARE_CHECK(randomized_spare_binding_values_follow_logical_slice_order);

}  // namespace vexa_trivial_test::tests
