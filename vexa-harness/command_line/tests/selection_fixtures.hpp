// For tests of the selection: a table of checks like the real one, and the
// checks at some of its places.
#pragma once

#include <cstddef>
#include <vector>

#include "vexa_testkit/registration.hpp"

namespace vexa_harness::testing {

using vexa_testkit::ExpectedOutcome;
using vexa_testkit::Outcome;
using vexa_testkit::Registration;
using vexa_testkit::unit_test;

inline Outcome passes() { return {}; }
inline Outcome passes_cases(vexa_testkit::CaseRun&) { return {}; }

inline constexpr vexa_testkit::NameStart somewhere{"f.cpp", 1, 1};

// The three real checks, two hidden ones (one of each kind, one also expected
// to fail, its name in mixed case) and one with a comma in its name.
inline const Registration gemm =
    unit_test("diagnostic::tests::randomized_blas_gemm_matches_scalar_reference", somewhere, passes,
              passes_cases, 256);
inline const Registration gelu =
    unit_test("diagnostic::tests::randomized_gelu_reorder_preserves_logical_coordinates", somewhere,
              passes, passes_cases, 100);
inline const Registration binding =
    unit_test("tests::randomized_binding_values_follow_logical_slice_order", somewhere, passes,
              passes_cases, 256);
inline const Registration build_only = [] {
  Registration check = unit_test("tests::build_only_layout", somewhere, passes);
  check.build_only = true;
  return check;
}();
inline const Registration skipped = [] {
  Registration check =
      unit_test("tests::Skipped_Known_Failure", somewhere, passes, passes_cases, 8);
  check.skip = true;
  check.expected = ExpectedOutcome::Failure;
  return check;
}();
inline const Registration with_comma = unit_test("tests::layout<2,3>", somewhere, passes);

inline const Registration* const table[] = {&gemm,       &gelu,    &binding,
                                            &build_only, &skipped, &with_comma};
inline constexpr std::size_t gemm_at = 0;
inline constexpr std::size_t gelu_at = 1;
inline constexpr std::size_t binding_at = 2;
inline constexpr std::size_t build_only_at = 3;
inline constexpr std::size_t skipped_at = 4;
inline constexpr std::size_t with_comma_at = 5;

inline std::vector<const Registration*> checks_at(const std::vector<std::size_t>& indices) {
  std::vector<const Registration*> checks;
  checks.reserve(indices.size());
  for (const std::size_t index : indices) checks.push_back(table[index]);
  return checks;
}

}  // namespace vexa_harness::testing
