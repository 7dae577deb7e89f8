#include "command_line/selection.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>

#include <fmt/format.h>

#include "vexa_testkit/random.hpp"

namespace vexa_harness {
namespace {

using vexa_testkit::Registration;

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Names and tags compare without regard to case; they are ASCII.
std::string lower_case(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

// What an item matches: every one of `tags`, or, when it has none, the names
// that `name` matches.
struct Pattern {
  std::vector<std::string> tags;  ///< lower case
  std::string name;               ///< lower case, without its wildcards
  bool any_start = false;         ///< a `*` before `name`
  bool any_end = false;           ///< a `*` after `name`
};

struct Item {
  bool excludes = false;
  Pattern pattern;
};

// The tags of `[a][b]`, or nothing when `text` is not a run of bracketed,
// non-empty tags.
std::optional<std::vector<std::string>> bracketed_tags(std::string_view text) {
  std::vector<std::string> tags;
  while (!text.empty()) {
    const std::size_t close = text.find(']');
    if (!text.starts_with('[') || close == std::string_view::npos || close == 1) {
      return std::nullopt;
    }
    const std::string_view tag = text.substr(1, close - 1);
    if (tag.find('[') != std::string_view::npos) return std::nullopt;
    tags.push_back(lower_case(tag));
    text.remove_prefix(close + 1);
  }
  if (tags.empty()) return std::nullopt;
  return tags;
}

// The pattern of an item's text: double quotes dropped, each backslash
// replaced by the character it keeps, and a `*` at either end that no
// backslash keeps made a wildcard. Nothing when that leaves no pattern.
std::optional<Pattern> pattern_of(std::string_view text) {
  std::string plain;
  // Whether each character of `plain` was kept by a backslash: such a `*` or
  // `[` is a plain character.
  std::vector<bool> kept;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '"') continue;
    const bool keeps = text[at] == '\\' && at + 1 < text.size();
    if (keeps) ++at;
    plain.push_back(text[at]);
    kept.push_back(keeps);
  }
  Pattern pattern;
  if (!plain.empty() && plain.front() == '[' && !kept.front()) {
    if (std::optional<std::vector<std::string>> tags = bracketed_tags(plain)) {
      pattern.tags = *std::move(tags);
      return pattern;
    }
  }
  std::size_t begin = 0;
  std::size_t end = plain.size();
  if (begin < end && plain[begin] == '*' && !kept[begin]) {
    pattern.any_start = true;
    ++begin;
  }
  if (begin < end && plain[end - 1] == '*' && !kept[end - 1]) {
    pattern.any_end = true;
    --end;
  }
  if (begin == end && !pattern.any_start) return std::nullopt;
  pattern.name = lower_case(std::string_view(plain).substr(begin, end - begin));
  return pattern;
}

// An item as written and trimmed: `~` or `exclude:` before the pattern makes
// it an exclusion. Nothing when it has no pattern.
std::optional<Item> item_of(std::string_view written) {
  constexpr std::string_view tilde = "~";
  constexpr std::string_view keyword = "exclude:";
  Item item;
  std::string_view rest = written;
  if (rest.starts_with(tilde)) {
    item.excludes = true;
    rest.remove_prefix(tilde.size());
  } else if (rest.starts_with(keyword)) {
    item.excludes = true;
    rest.remove_prefix(keyword.size());
  }
  std::optional<Pattern> pattern = pattern_of(trimmed(rest));
  if (!pattern) return std::nullopt;
  item.pattern = *std::move(pattern);
  return item;
}

bool matches(const Pattern& pattern, const Registration& check) {
  if (!pattern.tags.empty()) {
    const std::vector<std::string_view> tags = check_tags(check);
    return std::ranges::all_of(pattern.tags, [&](const std::string& wanted) {
      return std::ranges::find(tags, wanted) != tags.end();
    });
  }
  const std::string name = lower_case(check.name);
  if (pattern.any_start && pattern.any_end) return name.find(pattern.name) != std::string::npos;
  if (pattern.any_start) return name.ends_with(pattern.name);
  if (pattern.any_end) return name.starts_with(pattern.name);
  return name == pattern.name;
}

}  // namespace

std::expected<std::vector<std::string>, std::string> selection_items(std::string_view argument) {
  std::vector<std::string> items;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= argument.size(); ++at) {
    if (at < argument.size()) {
      const char c = argument[at];
      // The kept character stays in the item, backslash and all: the pattern
      // resolves it, so that a kept `*` is no wildcard.
      if (c == '\\' && at + 1 < argument.size()) {
        ++at;
        continue;
      }
      if (c == '"') quoted = !quoted;
      if (c != ',' || quoted) continue;
    }
    const std::string_view written = trimmed(argument.substr(start, at - start));
    if (!item_of(written)) {
      return std::unexpected(fmt::format("empty selection item in '{}'", argument));
    }
    items.emplace_back(written);
    start = at + 1;
  }
  if (quoted) return std::unexpected(fmt::format("unclosed double quote in '{}'", argument));
  return items;
}

std::expected<std::vector<std::size_t>, std::string> select_checks(
    std::span<const Registration* const> table, std::span<const std::string> arguments) {
  std::vector<bool> included(table.size(), false);
  std::vector<bool> excluded(table.size(), false);
  bool any_item = false;
  bool any_inclusion = false;
  std::string refusal;
  for (const std::string& argument : arguments) {
    const std::expected<std::vector<std::string>, std::string> items = selection_items(argument);
    if (!items) return std::unexpected(items.error() + "\n");
    for (const std::string& written : *items) {
      // `selection_items` has refused every item without a pattern.
      // NOLINTNEXTLINE(bugprone-unchecked-optional-access): checked when the items were cut
      const Item item = *item_of(written);
      bool any_match = false;
      for (std::size_t index = 0; index < table.size(); ++index) {
        if (!matches(item.pattern, *table[index])) continue;
        any_match = true;
        (item.excludes ? excluded : included)[index] = true;
      }
      // A typo must not pass unnoticed, even in an exclusion.
      if (!any_match) refusal += fmt::format("no check matches '{}'\n", written);
      any_item = true;
      any_inclusion = any_inclusion || !item.excludes;
    }
  }
  if (!refusal.empty()) return std::unexpected(refusal);
  std::vector<std::size_t> selected;
  for (std::size_t index = 0; index < table.size(); ++index) {
    const bool wanted = any_inclusion ? included[index] : !is_hidden(*table[index]);
    if (wanted && !excluded[index]) selected.push_back(index);
  }
  if (selected.empty() && any_item) {
    return std::unexpected(std::string("the command line leaves no check to run\n"));
  }
  return selected;
}

std::vector<std::size_t> run_order(std::span<const Registration* const> table,
                                   std::vector<std::size_t> selected, RunOrder order,
                                   std::uint64_t seed) {
  switch (order) {
    case RunOrder::Declared: return selected;
    case RunOrder::Lexical:
      // Stable: the same name twice keeps table order.
      std::ranges::sort(selected, {}, [&](std::size_t index) { return table[index]->name; });
      return selected;
    case RunOrder::Random: {
      // The generator shuffles 32-bit positions; a table never holds 2^32 checks.
      std::vector<std::uint32_t> positions(selected.size());
      std::iota(positions.begin(), positions.end(), std::uint32_t{0});
      vexa_testkit::Random random(seed);
      random.shuffle(positions);
      std::vector<std::size_t> shuffled;
      shuffled.reserve(positions.size());
      for (const std::uint32_t position : positions) shuffled.push_back(selected[position]);
      return shuffled;
    }
  }
  // Only a cast makes other values; table order is the default.
  return selected;
}

std::expected<void, std::string> check_case_options(const RunOptions& options,
                                                    std::span<const Registration* const> selected) {
  constexpr std::uint64_t most_cases = std::numeric_limits<std::uint32_t>::max();
  const std::uint32_t soak = options.soak.value_or(1);
  // The check with the most cases sets the largest soak factor.
  const auto largest = std::ranges::max_element(
      selected, {}, [](const Registration* check) { return check->case_count; });
  if (largest != selected.end() && std::uint64_t{(*largest)->case_count} * soak > most_cases) {
    return std::unexpected(
        fmt::format("--soak {} is too large: {} has {} cases, so --soak can be at most {}", soak,
                    (*largest)->name, (*largest)->case_count, most_cases / (*largest)->case_count));
  }
  if (!options.only_case) return {};
  const std::uint32_t number = *options.only_case;
  if (selected.size() != 1) {
    return std::unexpected(
        fmt::format("--case {} needs exactly one check selected, and the command line selects {}",
                    number, selected.size()));
  }
  const Registration& check = *selected.front();
  if (check.case_count == 0) {
    return std::unexpected(fmt::format("--case {}: {} has no numbered cases", number, check.name));
  }
  // Within 32 bits: the soak factor has been checked above.
  const std::uint64_t total = std::uint64_t{check.case_count} * soak;
  if (number >= total) {
    return std::unexpected(fmt::format("--case {} is past the last case of {}, which has {}",
                                       number, check.name, total));
  }
  return {};
}

}  // namespace vexa_harness
