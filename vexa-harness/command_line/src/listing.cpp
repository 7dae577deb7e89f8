// What the listings print: the words and layout of Catch2's listings, which
// scripts and people already read.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "command_line/selection.hpp"

namespace vexa_harness {
namespace {

using vexa_testkit::Registration;

std::string counted(std::size_t count, std::string_view noun) {
  return fmt::format("{} {}{}", count, noun, count == 1 ? "" : "s");
}

std::string tests_text(std::span<const Registration* const> selected, bool filtered) {
  std::string text = filtered ? "Matching test cases:\n" : "All available test cases:\n";
  for (const Registration* check : selected) {
    text += fmt::format("  {}\n", check->name);
    // Why a check is skipped, under its name where Catch2 puts a check's tags.
    if (check->skip && check->skip_message) {
      text += fmt::format("      skipped: {}\n", *check->skip_message);
    }
  }
  text += counted(selected.size(), "test case") + "\n\n";
  return text;
}

std::string names_text(std::span<const Registration* const> selected) {
  std::string text;
  for (const Registration* check : selected) text += fmt::format("{}\n", check->name);
  return text;
}

std::string tags_text(std::span<const Registration* const> selected) {
  // Ordered: the listing shows tags sorted, the same on every run.
  std::map<std::string_view, std::size_t> counts;
  for (const Registration* check : selected) {
    for (const std::string_view tag : check_tags(*check)) ++counts[tag];
  }
  std::string text = "All available tags:\n";
  for (const auto& [tag, count] : counts) text += fmt::format("  {}  [{}]\n", count, tag);
  text += counted(counts.size(), "tag") + "\n\n";
  return text;
}

}  // namespace

std::string listing_text(Listing listing, std::span<const Registration* const> selected,
                         bool filtered) {
  switch (listing) {
    case Listing::None: return {};
    case Listing::Tests: return tests_text(selected, filtered);
    case Listing::TestNamesOnly: return names_text(selected);
    case Listing::Tags: return tags_text(selected);
    // The reporters are the harness's to list: the command line only names them.
    case Listing::Reporters: return {};
  }
  // Only a cast makes other values; they list nothing.
  return {};
}

}  // namespace vexa_harness
