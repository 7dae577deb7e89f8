#include <catch2/catch.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "command_line/selection.hpp"
#include "selection_fixtures.hpp"

using namespace vexa_harness;
using namespace vexa_harness::testing;

TEST_CASE("the checks that selection arguments select, or the refusal", "[selection]") {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::size_t> selected;
    std::string_view refusal;  ///< empty: the arguments are accepted
  };
  const std::string gemm_name(gemm.name);
  const std::string gelu_name(gelu.name);
  const std::string binding_name(binding.name);
  const Case cases[] = {
      // No inclusion: every visible check.
      {{}, {gemm_at, gelu_at, binding_at, with_comma_at}, ""},
      {{binding_name}, {binding_at}, ""},
      {{gemm_name, gelu_name, "~" + gelu_name}, {gemm_at}, ""},
      {{"diagnostic::*", "~*gelu*"}, {gemm_at}, ""},
      {{"~*gelu*", "diagnostic::*"}, {gemm_at}, ""},
      // Only exclusions remove from every visible check.
      {{"~*gelu*"}, {gemm_at, binding_at, with_comma_at}, ""},
      {{"exclude: tests::*"}, {gemm_at, gelu_at}, ""},
      // Duplicates once, in table order.
      {{"*gemm*", "*gelu*,diagnostic::*", gemm_name}, {gemm_at, gelu_at}, ""},
      {{"*binding*", "*gemm*"}, {gemm_at, binding_at}, ""},
      // `*` alone names every check, hidden ones too.
      {{"*"}, {0, 1, 2, 3, 4, 5}, ""},
      {{"tests::*"}, {binding_at, build_only_at, skipped_at, with_comma_at}, ""},
      {{"*_order"}, {binding_at}, ""},
      // A hidden check runs when named.
      {{"tests::build_only_layout"}, {build_only_at}, ""},
      // Quotes keep a comma in a name; so does a backslash.
      {{"\"tests::layout<2,3>\""}, {with_comma_at}, ""},
      {{"tests::layout<2\\,3>"}, {with_comma_at}, ""},
      {{"tests::layout<2,3>"}, {}, "no check matches 'tests::layout<2'\nno check matches '3>'\n"},
      // Tags: a check must carry every one.
      {{"[.]"}, {build_only_at, skipped_at}, ""},
      {{"[!shouldfail]"}, {skipped_at}, ""},
      {{"[.][!shouldfail]"}, {skipped_at}, ""},
      {{"[!SHOULDFAIL]"}, {skipped_at}, ""},
      {{"*", "~[.]"}, {gemm_at, gelu_at, binding_at, with_comma_at}, ""},
      // Names compare without regard to case.
      {{"DIAGNOSTIC::*"}, {gemm_at, gelu_at}, ""},
      {{"tests::skipped_known_failure"}, {skipped_at}, ""},
      {{"*LOGICAL_SLICE_ORDER"}, {binding_at}, ""},
      // Without a wildcard a name matches whole; a kept `*` is no wildcard.
      {{"tests::randomized_binding"}, {}, "no check matches 'tests::randomized_binding'\n"},
      {{"diagnostic::\\*"}, {}, "no check matches 'diagnostic::\\*'\n"},
      // Every item that misses is named, as written and trimmed, and only those.
      {{gemm_name, "nonexistent", "~*typo*"},
       {},
       "no check matches 'nonexistent'\nno check matches '~*typo*'\n"},
      {{"  nonexistent\t, " + gemm_name}, {}, "no check matches 'nonexistent'\n"},
      {{"*gemm*", "~diagnostic::*"}, {}, "the command line leaves no check to run\n"},
      {{"a,"}, {}, "empty selection item in 'a,'\n"},
  };
  for (const Case& c : cases) {
    CAPTURE(fmt::format("{}", fmt::join(c.arguments, " | ")));
    const std::expected<std::vector<std::size_t>, std::string> selected =
        select_checks(table, c.arguments);
    if (c.refusal.empty()) {
      const std::string refusal = selected ? std::string() : selected.error();
      CAPTURE(refusal);
      REQUIRE(selected.has_value());
      CHECK(*selected == c.selected);
    } else {
      REQUIRE_FALSE(selected.has_value());
      CHECK(selected.error() == c.refusal);
    }
  }
}

TEST_CASE("without arguments, a table of hidden checks selects nothing, and that is no refusal",
          "[selection]") {
  const Registration* const hidden_only[] = {&build_only, &skipped};
  const std::expected<std::vector<std::size_t>, std::string> selected =
      select_checks(hidden_only, std::span<const std::string>());
  REQUIRE(selected.has_value());
  CHECK(selected->empty());
}

TEST_CASE("an argument's items are cut at commas outside quotes and trimmed", "[selection]") {
  struct Case {
    std::string_view argument;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"a", {"a"}},
      {" a ,\tb", {"a", "b"}},
      {"\"a, b\",c", {"\"a, b\"", "c"}},
      {"a\\,b,c", {"a\\,b", "c"}},
      // A kept quote opens nothing.
      {"a\\\",b", {"a\\\"", "b"}},
      // A backslash at the end keeps nothing and stays.
      {"a\\", {"a\\"}},
      {"~ x,exclude:y", {"~ x", "exclude:y"}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.argument);
    const std::expected<std::vector<std::string>, std::string> items = selection_items(c.argument);
    REQUIRE(items.has_value());
    CHECK(*items == c.items);
  }
}

TEST_CASE("the order the selected checks run in", "[selection]") {
  struct Case {
    RunOrder order;
    std::uint64_t seed;
    std::vector<std::size_t> order_run;
  };
  const std::vector<std::size_t> selected = {gemm_at, gelu_at, binding_at, skipped_at,
                                             with_comma_at};
  const Case cases[] = {
      {RunOrder::Declared, 0, selected},
      // Byte order: capitals before small letters.
      {RunOrder::Lexical, 0, {gemm_at, gelu_at, skipped_at, with_comma_at, binding_at}},
      // Pinned: a change to the shuffle changes the order a seed gives.
      {RunOrder::Random, 0, {with_comma_at, gemm_at, gelu_at, skipped_at, binding_at}},
      {RunOrder::Random, 2024, {binding_at, skipped_at, gemm_at, gelu_at, with_comma_at}},
  };
  for (const Case& c : cases) {
    CAPTURE(static_cast<int>(c.order), c.seed);
    const std::vector<std::size_t> order_run = run_order(table, selected, c.order, c.seed);
    CHECK(order_run == c.order_run);
    // The same seed, the same order.
    CHECK(run_order(table, selected, c.order, c.seed) == order_run);
    std::vector<std::size_t> sorted = order_run;
    std::ranges::sort(sorted);
    CHECK(sorted == selected);
  }
}
