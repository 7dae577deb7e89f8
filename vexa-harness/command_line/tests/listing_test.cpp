#include <catch2/catch.hpp>

#include <cstddef>
#include <string_view>
#include <vector>

#include "command_line/selection.hpp"
#include "selection_fixtures.hpp"

using namespace vexa_harness;
using namespace vexa_harness::testing;

TEST_CASE("what each listing prints", "[selection]") {
  struct Case {
    Listing listing;
    std::vector<std::size_t> selected;
    bool filtered;
    std::string_view text;
  };
  const Case cases[] = {
      {Listing::None, {gemm_at}, false, ""},
      {Listing::Tests,
       {gemm_at, gelu_at},
       false,
       "All available test cases:\n"
       "  diagnostic::tests::randomized_blas_gemm_matches_scalar_reference\n"
       "  diagnostic::tests::randomized_gelu_reorder_preserves_logical_coordinates\n"
       "2 test cases\n\n"},
      {Listing::Tests,
       {binding_at},
       true,
       "Matching test cases:\n"
       "  tests::randomized_binding_values_follow_logical_slice_order\n"
       "1 test case\n\n"},
      {Listing::TestNamesOnly,
       {gemm_at, binding_at},
       true,
       "diagnostic::tests::randomized_blas_gemm_matches_scalar_reference\n"
       "tests::randomized_binding_values_follow_logical_slice_order\n"},
      {Listing::Tags,
       {gemm_at, build_only_at, skipped_at},
       false,
       "All available tags:\n"
       "  1  [!shouldfail]\n"
       "  2  [.]\n"
       "2 tags\n\n"},
      {Listing::Tags, {build_only_at}, true, "All available tags:\n  1  [.]\n1 tag\n\n"},
      {Listing::Tags, {gemm_at}, false, "All available tags:\n0 tags\n\n"},
  };
  for (const Case& c : cases) {
    CAPTURE(static_cast<int>(c.listing), c.selected, c.filtered);
    CHECK(listing_text(c.listing, checks_at(c.selected), c.filtered) == c.text);
  }
}
