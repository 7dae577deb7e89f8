/*
 * Pins how selection arguments become indices into a table of checks, the order those run in, the
 * limits on --case and --soak, and the text of the listings. Six registrations built at start-up
 * form one shared table, and results are mostly compared as indices into it, so its order is part
 * of the expected values. checks_at turns indices back into pointers for the functions that take
 * checks. Where a call can refuse, it returns std::expected, and the tests compare the refusal
 * word for word.
 */
#include <catch2/catch.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "command_line/selection.hpp"

using namespace vexa_harness;
using vexa_testkit::ExpectedOutcome;
using vexa_testkit::Outcome;
using vexa_testkit::Registration;
using vexa_testkit::unit_test;

namespace {

// The body that unit_test asks for. The expectations below rest on names, flags and case counts,
// not on what a check returns.
Outcome passes(vexa_testkit::CaseRun&) { return {}; }

// Shared by the six registrations; none of the expected texts mentions a place.
constexpr vexa_testkit::NameStart somewhere{"f.cpp", 1, 1};

// The three real checks, two hidden ones (one of each kind, one also expected
// to fail, its name in mixed case) and one with a comma in its name.
const Registration gemm = unit_test(
    "diagnostic::tests::randomized_blas_gemm_matches_scalar_reference", somewhere, passes, 256);
// Has 100 cases where the other two real checks have 256, which gives it a higher --soak limit of
// its own.
const Registration gelu =
    unit_test("diagnostic::tests::randomized_gelu_reorder_preserves_logical_coordinates", somewhere,
              passes, 100);
const Registration binding = unit_test(
    "tests::randomized_binding_values_follow_logical_slice_order", somewhere, passes, 256);
// The lambda runs at once, so the flag can be set after unit_test returns and the object still be
// const. The flag hides the check and gives it the [.] tag.
const Registration build_only = [] {
  Registration check = unit_test("tests::build_only_layout", somewhere, passes);
  check.build_only = true;
  return check;
}();
// Hidden by skip instead of build_only, and tagged [!shouldfail] for its expected outcome. The
// capitals serve both the matching without regard to case and the byte order of RunOrder::Lexical.
const Registration skipped = [] {
  Registration check = unit_test("tests::Skipped_Known_Failure", somewhere, passes, 8);
  check.skip = true;
  check.expected = ExpectedOutcome::Failure;
  return check;
}();
// Registered without a number of cases, which makes it the check that --case refuses and --soak
// does not limit.
const Registration with_comma = unit_test("tests::layout<2,3>", somewhere, passes);

// This is the declared order. The index constants below have to follow it, and some rows write the
// bare numbers 0 to 5 instead.
const Registration* const table[] = {&gemm, &gelu, &binding, &build_only, &skipped, &with_comma};
constexpr std::size_t gemm_at = 0;
constexpr std::size_t gelu_at = 1;
constexpr std::size_t binding_at = 2;
constexpr std::size_t build_only_at = 3;
constexpr std::size_t skipped_at = 4;
constexpr std::size_t with_comma_at = 5;

// Keeps the order given, even when it is not table order. Indices are not checked, so they must be
// below 6.
std::vector<const Registration*> checks_at(const std::vector<std::size_t>& indices) {
  std::vector<const Registration*> checks;
  checks.reserve(indices.size());
  for (const std::size_t index : indices) checks.push_back(table[index]);
  return checks;
}

}  // namespace

TEST_CASE("the checks that selection arguments select, or the refusal", "[selection]") {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::size_t> selected;
    std::string_view refusal;  ///< empty: the arguments are accepted
  };
  // Copies as std::string, so that the rows can join them with "~" and other text.
  const std::string gemm_name(gemm.name);
  const std::string gelu_name(gelu.name);
  const std::string binding_name(binding.name);
  // An exclusion wins wherever it stands, so "diagnostic::*" and "~*gelu*" leave gemm in either
  // order. Without quotes, "tests::layout<2,3>" is cut at its comma into two items, and both are
  // reported. Items that match but cancel out, as "*gemm*" and "~diagnostic::*" do, get a refusal
  // of their own.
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
      // Captured so that an unexpected refusal prints its text. The REQUIRE below has to come
      // before the dereference, which is undefined when there is no value.
      const std::string refusal = selected ? std::string() : selected.error();
      CAPTURE(refusal);
      REQUIRE(selected.has_value());
      CHECK(*selected == c.selected);
    } else {
      // Comes first because error() may only be read when there is no value.
      REQUIRE_FALSE(selected.has_value());
      CHECK(selected.error() == c.refusal);
    }
  }
}

TEST_CASE("without arguments, a table of hidden checks selects nothing, and that is no refusal",
          "[selection]") {
  // Both checks are hidden, so the default of every visible check comes out empty. That differs
  // from arguments that leave nothing, which are refused.
  const Registration* const hidden_only[] = {&build_only, &skipped};
  const std::expected<std::vector<std::size_t>, std::string> selected =
      select_checks(hidden_only, std::span<const std::string>());
  REQUIRE(selected.has_value());
  CHECK(selected->empty());
}

// selection_items cuts and trims but does not interpret: quotes, backslashes, "~" and "exclude:"
// are still in the items it returns.
TEST_CASE("an argument's items are cut at commas outside quotes and trimmed", "[selection]") {
  struct Case {
    std::string_view argument;
    std::vector<std::string> items;
  };
  // In the third row the comma inside the quotes does not cut, so the result is "a, b" with its
  // quotes, then c. Trimming affects the ends alone: the space in "~ x" stays.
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
  // Leaves out index 3, so a mix-up of positions in this list with indices into the table would
  // show. It has to stay ascending for the comparison with the sorted result below.
  const std::vector<std::size_t> selected = {gemm_at, gelu_at, binding_at, skipped_at,
                                             with_comma_at};
  // In the lexical row the two diagnostic names come first, blas before gelu. Then follow the
  // names after "tests::" by first byte: S is 0x53, l is 0x6C and r is 0x72.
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
    // Sorting a copy and comparing it with the ascending input shows that the order is a
    // permutation: no check is lost, doubled or added.
    std::vector<std::size_t> sorted = order_run;
    std::ranges::sort(sorted);
    CHECK(sorted == selected);
  }
}

TEST_CASE("a replayed case and a soak factor against the selected checks", "[selection]") {
  struct Case {
    std::optional<std::uint32_t> only_case;
    std::optional<std::uint32_t> soak;
    std::vector<std::size_t> selected;
    std::string_view refusal;  ///< empty: accepted
  };
  // Cases count from 0, so 255 is the last of 256, and with --soak 2 the last of 512 is 511. The
  // product must fit 32 bits: 256 times 16777215 is 4294967040, but one more gives 4294967296. For
  // 100 cases, 42949672 gives 4294967200 and still fits. When two checks tie for the most cases,
  // the one selected first is named, gemm before binding.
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
    // An unset option prints as 0 here; this affects the failure message, not the options passed
    // on.
    CAPTURE(c.only_case.value_or(0), c.soak.value_or(0), c.selected);
    // The other options keep their defaults, so a refusal can come from these two alone.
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

// The filtered flag changes the heading for Listing::Tests from "All available" to "Matching", but
// the tag listing keeps its heading either way.
TEST_CASE("what each listing prints", "[selection]") {
  struct Case {
    Listing listing;
    std::vector<std::size_t> selected;
    bool filtered;
    std::string_view text;
  };
  // Tags are counted over the selected checks: build_only and skipped both carry [.], which makes
  // 2, and [!shouldfail] comes first because "!" sorts before ".". TestNamesOnly prints bare names
  // with no heading, indent or total, which suits scripts. Totals use the singular for one, and no
  // tags still print "0 tags".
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
