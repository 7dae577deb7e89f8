#include <catch2/catch.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "registration_table.hpp"
#include "source_lines.hpp"
#include "vexa_testkit/case_run.hpp"
#include "vexa_testkit/registration.hpp"

namespace {

// The line `number` (counted from 1) of a file of the source tree.
std::string source_line(std::string_view file, std::uint32_t number) {
  std::ifstream stream = vexa_trivial_test::testing::open_source(file);
  REQUIRE(stream.good());
  std::string line;
  for (std::uint32_t i = 0; i < number && std::getline(stream, line); ++i) {
  }
  return line;
}

// The second of three shards of a check's cases.
constexpr vexa_testkit::Shard second_of_three{.index = 1, .count = 3};

}  // namespace

TEST_CASE("the table registers every check in the sources, once each, sorted by name",
          "[registration]") {
  std::vector<std::string_view> names;
  for (const auto* registration : vexa_trivial_test::registrations()) {
    names.push_back(registration->name);
  }
  CHECK(std::ranges::adjacent_find(names, std::ranges::greater_equal{}) == names.end());
  // Every VEXA_CHECK line of a check's source is a row of the table: a check
  // written and left out of it would never run.
  std::size_t written = 0;
  const std::filesystem::path sources =
      std::filesystem::path(VEXA_SOURCE_DIR) / "vexa-tests" / "src";
  for (const auto& entry : std::filesystem::directory_iterator(sources)) {
    if (!entry.path().filename().string().ends_with("_check.cpp")) continue;
    std::ifstream source(entry.path());
    for (std::string line; std::getline(source, line);) {
      if (!line.starts_with("VEXA_CHECK(")) continue;
      ++written;
      // "VEXA_CHECK(path, name, cases)": the registered name is path::name.
      const std::size_t comma = line.find(',');
      const std::size_t second = line.find(',', comma + 1);
      const std::string name =
          line.substr(11, comma - 11) + "::" + line.substr(comma + 2, second - comma - 2);
      CAPTURE(entry.path().string(), name);
      CHECK(std::ranges::find(names, name) != names.end());
    }
  }
  CHECK(written == names.size());
}

TEST_CASE("a name's span ends one past the last component of the name", "[registration]") {
  using vexa_testkit::name_span;
  using vexa_testkit::NameStart;
  struct Case {
    std::string_view name;
    std::uint32_t line, start_column, end_column;
  };
  // The checks' spans as they were counted by hand, then the edges.
  constexpr Case cases[] = {
      {"diagnostic::tests::randomized_blas_gemm_matches_scalar_reference", 80, 28, 73},
      {"diagnostic::tests::randomized_gelu_reorder_preserves_logical_coordinates", 9, 28, 81},
      {"tests::randomized_binding_values_follow_logical_slice_order", 2157, 28, 80},
      {"fixture::fails_equality", 21, 14, 28},
      {"unqualified", 1, 1, 12},
      {"a::b::", 3, 5, 5},
  };
  constexpr auto all_spans_match = [](const auto& table) {
    return std::ranges::all_of(table, [](const Case& c) {
      const vexa_testkit::SourceSpan span =
          name_span(NameStart{"f.cpp", c.line, c.start_column}, c.name);
      return std::string_view(span.file) == "f.cpp" && span.start_line == c.line &&
             span.end_line == c.line && span.start_column == c.start_column &&
             span.end_column == c.end_column;
    });
  };
  STATIC_REQUIRE(all_spans_match(cases));
}

TEST_CASE("each registration points at its check's name in the source", "[registration]") {
  for (const auto* registration : vexa_trivial_test::registrations()) {
    const auto& source = registration->source;
    CAPTURE(registration->name, source.file, source.start_line, source.start_column);
    CHECK(source.start_line == source.end_line);
    REQUIRE(source.start_column >= 1);
    REQUIRE(source.end_column > source.start_column);
    const std::string line = source_line(source.file, source.start_line);
    const std::string_view last_component =
        registration->name.substr(registration->name.rfind("::") + 2);
    REQUIRE(line.size() >= source.end_column - 1);
    CHECK(std::string_view(line).substr(source.start_column - 1,
                                        source.end_column - source.start_column) == last_component);
    // The name stands whole, in its VEXA_CHECK line: a name that only began
    // there would run on, and the character before it ends the path.
    CHECK(line[source.end_column - 1] == ',');
    CHECK(line[source.start_column - 2] == ' ');
    CHECK(line.starts_with("VEXA_CHECK("));
  }
}

TEST_CASE("every registration holds the values of a plain unit test that must pass",
          "[registration]") {
  for (const auto* registration : vexa_trivial_test::registrations()) {
    CAPTURE(registration->name);
    CHECK_FALSE(registration->skip);
    CHECK_FALSE(registration->skip_message.has_value());
    CHECK(registration->expected == vexa_testkit::ExpectedOutcome::Success);
    CHECK_FALSE(registration->build_only);
    CHECK_FALSE(registration->expected_build_failure);
    CHECK(registration->kind == vexa_testkit::CheckKind::UnitTest);
    CHECK(vexa_testkit::runnable(*registration));
    CHECK(registration->wrapper != nullptr);
    CHECK(registration->case_wrapper != nullptr);
  }
}

TEST_CASE("each check passes when called without arguments, and so does its wrapper",
          "[registration]") {
  // As a caller outside the harness calls them: no settings, the default cases.
  using vexa_testkit::Result;
  struct Row {
    std::string_view name;
    Result<void> (*check)();
  };
  const Row rows[] = {
      {"diagnostic::tests::randomized_blas_gemm_matches_scalar_reference",
       &vexa_trivial_test::diagnostic::tests::randomized_blas_gemm_matches_scalar_reference},
      {"diagnostic::tests::randomized_gelu_reorder_preserves_logical_coordinates",
       &vexa_trivial_test::diagnostic::tests::
           randomized_gelu_reorder_preserves_logical_coordinates},
      {"tests::randomized_binding_values_follow_logical_slice_order",
       &vexa_trivial_test::tests::randomized_binding_values_follow_logical_slice_order},
  };
  // The checks of the public header, each in the table; a check without a
  // public declaration is in the table alone.
  const auto table = vexa_trivial_test::registrations();
  for (const Row& row : rows) {
    CAPTURE(row.name);
    CHECK(std::ranges::find(table, row.name, &vexa_testkit::Registration::name) != table.end());
    CHECK(row.check().has_value());
  }
  for (const auto* registration : table) {
    CAPTURE(registration->name);
    CHECK(registration->wrapper().has_value());
  }
}

TEST_CASE("each registration counts the cases its check walks", "[registration]") {
  // The harness refuses --case and --soak by the registered count before any
  // check runs, so it must be the count the check's own loop uses.
  for (const auto* registration : vexa_trivial_test::registrations()) {
    CAPTURE(registration->name);
    vexa_testkit::CaseRun run;
    CHECK(registration->case_wrapper(run).has_value());
    REQUIRE(run.examined.has_value());
    const vexa_testkit::CasesExamined counted =
        run.examined.value_or(vexa_testkit::CasesExamined{});
    CHECK(counted.available == registration->case_count);
    CHECK(counted.walked == registration->case_count);
  }
}

TEST_CASE("each registered check walks as the run it is handed asks", "[registration]") {
  // Through the registration's wrapper to the check's own loop, the settings
  // travel with the run alone: a replay walks one case, a soak twice the cases,
  // a shard its share (a plain run, the test above).
  using vexa_testkit::CaseSettings;
  using vexa_testkit::CasesExamined;
  struct Row {
    const char* what;
    // Both from the check's registered count of cases.
    CaseSettings (*settings)(std::uint32_t cases);
    CasesExamined (*examined)(std::uint32_t cases);
  };
  const Row rows[] = {
      {"the last case replayed",
       [](std::uint32_t cases) {
         CaseSettings replay;
         replay.only_case = cases - 1;
         return replay;
       },
       [](std::uint32_t cases) { return CasesExamined{.available = cases, .walked = 1}; }},
      {"a soak of 2",
       [](std::uint32_t) {
         CaseSettings soak;
         soak.soak = 2;
         return soak;
       },
       [](std::uint32_t cases) {
         return CasesExamined{.available = 2 * cases, .walked = 2 * cases};
       }},
      {"shard 1 of 3",
       [](std::uint32_t) {
         CaseSettings shard;
         shard.shard = second_of_three;
         return shard;
       },
       [](std::uint32_t cases) {
         return CasesExamined{.available = cases,
                              .walked = vexa_testkit::cases_in_shard(cases, second_of_three)};
       }},
  };
  for (const auto* registration : vexa_trivial_test::registrations()) {
    for (const Row& row : rows) {
      CAPTURE(registration->name, row.what);
      vexa_testkit::CaseRun run{.settings = row.settings(registration->case_count),
                                .examined = std::nullopt};
      CHECK(registration->case_wrapper(run).has_value());
      REQUIRE(run.examined.has_value());
      const CasesExamined examined = run.examined.value_or(CasesExamined{});
      const CasesExamined expected = row.examined(registration->case_count);
      CHECK(examined.available == expected.available);
      CHECK(examined.walked == expected.walked);
      CHECK_FALSE(examined.failed.has_value());
    }
  }
}
