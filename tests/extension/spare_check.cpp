/*
 * Hands the shared binding-case runner a walker that forwards each drawn case, so this check holds
 * no case logic of its own.
 */
#include "spare_check.hpp"

#include "binding_check.hpp"

namespace vexa_trivial_test::tests {

VEXA_CHECK(tests, randomized_spare_binding_values_follow_logical_slice_order, binding_cases) {
  return detail::run_binding_cases(
      case_run, [](const detail::BindingCase& drawn) { return detail::walk_case(drawn); });
}

}  // namespace vexa_trivial_test::tests
