#include <catch2/catch.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_line/selection.hpp"
#include "selection_fixtures.hpp"

using namespace vexa_harness;
using namespace vexa_harness::testing;

TEST_CASE("a replayed case and a soak factor against the selected checks", "[selection]") {
  struct Case {
    std::optional<std::uint32_t> only_case;
    std::optional<std::uint32_t> soak;
    std::vector<std::size_t> selected;
    std::string_view refusal;  ///< empty: accepted
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, {0, 1, 2, 3, 4, 5}, ""},
      {0, std::nullopt, {binding_at}, ""},
      {255, std::nullopt, {binding_at}, ""},
      {256,
       std::nullopt,
       {binding_at},
       "--case 256 is past the last case of "
       "tests::randomized_binding_values_follow_logical_slice_order, which has 256"},
      // The soak factor multiplies the cases there are to replay.
      {511, 2, {binding_at}, ""},
      {512,
       2,
       {binding_at},
       "--case 512 is past the last case of "
       "tests::randomized_binding_values_follow_logical_slice_order, which has 512"},
      {1,
       std::nullopt,
       {gemm_at, gelu_at},
       "--case 1 needs exactly one check selected, and the command line selects 2"},
      {0,
       std::nullopt,
       {},
       "--case 0 needs exactly one check selected, and the command line selects 0"},
      {0, std::nullopt, {with_comma_at}, "--case 0: tests::layout<2,3> has no numbered cases"},
      // The check with the most cases sets the limit: 4294967295 / 256.
      {std::nullopt, 16777215, {gemm_at, gelu_at, binding_at}, ""},
      {std::nullopt,
       16777216,
       {gelu_at, gemm_at, binding_at},
       "--soak 16777216 is too large: "
       "diagnostic::tests::randomized_blas_gemm_matches_scalar_reference has 256 cases, so "
       "--soak can be at most 16777215"},
      // 4294967295 / 100.
      {std::nullopt, 42949672, {gelu_at}, ""},
      {std::nullopt,
       42949673,
       {gelu_at},
       "--soak 42949673 is too large: "
       "diagnostic::tests::randomized_gelu_reorder_preserves_logical_coordinates has 100 cases, "
       "so --soak can be at most 42949672"},
      {std::nullopt, 4294967295, {with_comma_at}, ""},
      {3,
       16777216,
       {binding_at},
       "--soak 16777216 is too large: tests::randomized_binding_values_follow_logical_slice_order "
       "has 256 cases, so --soak can be at most 16777215"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.only_case.value_or(0), c.soak.value_or(0), c.selected);
    RunOptions options;
    options.only_case = c.only_case;
    options.soak = c.soak;
    const std::expected<void, std::string> checked =
        check_case_options(options, checks_at(c.selected));
    if (c.refusal.empty()) {
      const std::string refusal = checked ? std::string() : checked.error();
      CAPTURE(refusal);
      CHECK(checked.has_value());
    } else {
      REQUIRE_FALSE(checked.has_value());
      CHECK(checked.error() == c.refusal);
    }
  }
}
