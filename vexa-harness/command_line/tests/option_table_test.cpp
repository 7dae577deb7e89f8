#include <catch2/catch.hpp>

#include <algorithm>
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "command_line/command_line.hpp"
#include "command_line/option_table.hpp"
#include "command_line_fixtures.hpp"

using namespace vexa_harness;
using namespace vexa_harness::testing;

namespace {

std::string refusal_of(const std::vector<std::string>& arguments) {
  const std::expected<RunOptions, std::string> options = parsed(arguments);
  return options ? std::string() : options.error();
}

// A command line that only `row` makes faulty: its option given under `name`
// and again under its last name, each with a value when it takes one; for
// the selection, an empty item.
std::vector<std::string> faulty(const OptionRow& row, std::string_view name) {
  if (row.form == OptionForm::Arguments) return {""};
  std::vector<std::string> arguments;
  for (const std::string_view given : {name, row.names.substr(row.names.rfind(',') + 1)}) {
    arguments.emplace_back(given);
    if (row.form != OptionForm::Flag) arguments.emplace_back("0");
  }
  return arguments;
}

std::vector<std::string_view> names_of(const OptionRow& row) {
  std::vector<std::string_view> names;
  for (std::size_t from = 0; from <= row.names.size();) {
    const std::size_t comma = std::min(row.names.find(',', from), row.names.size());
    names.push_back(row.names.substr(from, comma - from));
    from = comma + 1;
  }
  return names;
}

}  // namespace

TEST_CASE("the parser takes every option of the table under each of its names, as that option",
          "[command_line]") {
  for (const OptionRow& row : option_table()) {
    if (row.form == OptionForm::Arguments) continue;
    for (const std::string_view name : names_of(row)) {
      CAPTURE(name);
      // Refused as the row's option given twice (or, for `-w`, as its value):
      // the parser knows the name, and reads the row.
      const std::string refusal = refusal_of(faulty(row, name));
      CAPTURE(refusal);
      CHECK(refusal.starts_with(fmt::format("{} ", option_name(row))));
      if (row.form == OptionForm::Flag) CHECK(parsed({std::string(name)}).has_value());
    }
  }
}

TEST_CASE("of two faulty options, the command line refuses the first in the table",
          "[command_line]") {
  const std::span<const OptionRow> rows = option_table();
  for (std::size_t at = 0; at + 1 < rows.size(); ++at) {
    CAPTURE(rows[at].names, rows[at + 1].names);
    const std::vector<std::string> first = faulty(rows[at], names_of(rows[at]).front());
    // The later row's fault first on the command line.
    std::vector<std::string> arguments = faulty(rows[at + 1], names_of(rows[at + 1]).front());
    arguments.insert(arguments.end(), first.begin(), first.end());
    const std::string refusal = refusal_of(first);
    CHECK_FALSE(refusal.empty());
    CHECK(refusal_of(arguments) == refusal);
  }
}

TEST_CASE("the help lists every option of the table with its value and text, in table order",
          "[command_line]") {
  const std::string help = help_text("vexa-tests", reporters);
  std::size_t previous = 0;
  for (const OptionRow& row : option_table()) {
    // The selection, shown apart before the options, takes any number of
    // arguments: CLI11 writes "...".
    const std::string head =
        row.form == OptionForm::Arguments ? fmt::format("\n  {} ...", row.names)
        : row.value_name.empty()          ? fmt::format("\n  {}", row.names)
                                          : fmt::format("\n  {} {}", row.names, row.value_name);
    CAPTURE(head);
    const std::size_t at = help.find(head);
    REQUIRE(at != std::string::npos);
    // Only spaces, or a line feed and spaces, between the names and the text.
    const std::size_t text = help.find_first_not_of(" \n", at + head.size());
    CHECK(text > at + head.size());
    CHECK(help.substr(text).starts_with(option_description(row, reporters)));
    if (row.form == OptionForm::Arguments) continue;
    CHECK(at > previous);
    previous = at;
  }
}
