/*
 * Turns the check arguments of a command line into indices of Catch2 test cases. Arguments are
 * first cut into items; each item is then classed as an inclusion or an exclusion and matched
 * against every candidate. Matches collect in one flag per candidate, so the order of the items
 * does not affect which checks are chosen, and an exclusion wins over an inclusion of the same
 * check.
 */
#include "selection.hpp"

#include <optional>
#include <string_view>

namespace vexa_testkit::detail {
namespace {

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  // Empty or all-blank text ends here; npos passed on to substr would throw.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// The pattern an exclusion item excludes; nothing for an inclusion.
std::optional<std::string_view> excluded_pattern(std::string_view item) {
  constexpr std::string_view tilde = "~";
  constexpr std::string_view keyword = "exclude:";
  if (item.starts_with(tilde)) return item.substr(tilde.size());
  if (item.starts_with(keyword)) return item.substr(keyword.size());
  return std::nullopt;
}

// Which candidates `pattern` matches, by Catch2's own rules for names,
// wildcards and tags; nothing when it does not parse.
std::vector<bool> matches_of(std::span<const Catch::TestCase> candidates,
                             const std::string& pattern) {
  std::vector<bool> matched(candidates.size(), false);
  Catch::TestSpecParser parser(Catch::ITagAliasRegistry::get());
  const Catch::TestSpec filter = parser.parse(pattern).testSpec();
  if (!filter.getInvalidArgs().empty()) return matched;
  for (std::size_t index = 0; index < candidates.size(); ++index) {
    matched[index] = filter.matches(candidates[index]);
  }
  return matched;
}

}  // namespace

std::vector<std::string> selection_items(std::span<const std::string> arguments) {
  std::vector<std::string> items;
  for (const std::string& argument : arguments) {
    std::size_t start = 0;
    bool quoted = false;
    // The bound takes in the size itself, so that the end of the argument can close a piece: `a,b`
    // is cut at 1 and at 3.
    for (std::size_t at = 0; at <= argument.size(); ++at) {
      if (at < argument.size()) {
        const char c = argument[at];
        if (c == '\\') {
          ++at;  // the escaped character is part of the item, even a comma
          continue;
        }
        // Quotes and backslashes stay in the item, for Catch2's parser to interpret.
        if (c == '"') quoted = !quoted;
        if (c != ',' || quoted) continue;
      }
      std::string item = trimmed(std::string_view(argument).substr(start, at - start));
      if (!item.empty()) items.push_back(std::move(item));
      start = at + 1;
    }
  }
  return items;
}

Selection select_checks(std::span<const Catch::TestCase> candidates,
                        std::span<const std::string> items) {
  std::vector<bool> included(candidates.size(), false);
  std::vector<bool> excluded(candidates.size(), false);
  bool any_inclusion = false;
  Selection selection;
  for (const std::string& item : items) {
    const std::optional<std::string_view> exclusion = excluded_pattern(item);
    const bool excludes = exclusion.has_value();
    // Blanks may follow the exclusion mark, so the rest is trimmed again: `exclude: slow` gives
    // `slow`.
    const std::vector<bool> matched = matches_of(candidates, excludes ? trimmed(*exclusion) : item);
    bool any = false;
    for (std::size_t index = 0; index < candidates.size(); ++index) {
      if (!matched[index]) continue;
      any = true;
      (excludes ? excluded : included)[index] = true;
    }
    if (!any) selection.unmatched.push_back(item);
    // An inclusion counts even when it matches nothing, so a mistyped name does not fall back to
    // every visible check.
    any_inclusion = any_inclusion || !excludes;
  }
  for (std::size_t index = 0; index < candidates.size(); ++index) {
    // A hidden check is chosen only when an inclusion matches it.
    const bool wanted = any_inclusion ? included[index] : !candidates[index].isHidden();
    if (wanted && !excluded[index]) selection.chosen.push_back(index);
  }
  return selection;
}

}  // namespace vexa_testkit::detail
