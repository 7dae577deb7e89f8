// A fourth check, made the way a new one is: this header with its one
// VEXA_CHECK line, and its row in the table. A copy of the binding check under
// a name of its own, walking the same cases.
#pragma once

#include "binding_check.hpp"

namespace vexa_trivial_test::tests {

VEXA_CHECK(tests, randomized_spare_binding_values_follow_logical_slice_order, binding_cases) {
  return detail::run_binding_cases(
      case_run, [](const detail::BindingCase& drawn) { return detail::walk_case(drawn); });
}

}  // namespace vexa_trivial_test::tests
