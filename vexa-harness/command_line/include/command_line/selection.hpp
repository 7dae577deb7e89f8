// Which checks a command line selects, in which order they run, and what the
// listings print.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command_line/run_options.hpp"
#include "vexa_testkit/registration.hpp"

namespace vexa_harness {

/// A skipped check is hidden: only an item that names or tags it selects it,
/// never the default "every check". So is one registered never to run, which
/// a selection that names it reports as not run.
[[nodiscard]] constexpr bool is_hidden(const vexa_testkit::Registration& check) {
  return check.skip || !vexa_testkit::runnable(check);
}

/// The tags a check carries, which `[tag]` items match and `--list-tags`
/// counts: "." when it is hidden, "!shouldfail" when it is expected to fail.
[[nodiscard]] constexpr std::vector<std::string_view> check_tags(
    const vexa_testkit::Registration& check) {
  std::vector<std::string_view> tags;
  if (is_hidden(check)) tags.emplace_back(".");
  if (check.expected == vexa_testkit::ExpectedOutcome::Failure) tags.emplace_back("!shouldfail");
  return tags;
}

/// The items of one selection argument, each as written and trimmed of spaces
/// and tabs. The argument is cut at commas outside double quotes; a backslash
/// keeps the next character, comma or quote, in the item. Refused, with one
/// line without a line feed, when an item is empty or selects by an empty
/// pattern ("empty selection item in 'a,'"; `~`, `exclude:` and `""` alone are
/// empty too), or when a double quote is left open.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> selection_items(
    std::string_view argument);

/// The indices into `table` of the checks that `arguments` select, in table
/// order, each once: the union of what the inclusions match (every visible
/// check when there is none) less what the exclusions (`~x`, `exclude:x`)
/// match. An item is tags (`[a][b]`: a check with every one of them) or a name,
/// compared without regard to case, with an optional `*` at its start and end;
/// double quotes around it are dropped. Refused, with one line per problem
/// (each ending in a line feed), when an argument has a malformed item (as
/// `selection_items` says), when items match no check ("no check matches 'x'",
/// one line for each such item, as written) or when the items leave nothing to
/// run ("the command line leaves no check to run"). Without arguments, a table
/// of hidden checks selects nothing, and that is no refusal.
[[nodiscard]] std::expected<std::vector<std::size_t>, std::string> select_checks(
    std::span<const vexa_testkit::Registration* const> table,
    std::span<const std::string> arguments);

/// `selected` put in the order the checks run: as given (`Declared`), by the
/// names' bytes (`Lexical`), or shuffled by `vexa_testkit::Random(seed)`
/// (`Random`: the same seed gives the same order).
[[nodiscard]] std::vector<std::size_t> run_order(
    std::span<const vexa_testkit::Registration* const> table, std::vector<std::size_t> selected,
    RunOrder order, std::uint64_t seed);

/// Refuses `--case` and `--soak` that do not fit the selected checks, with one
/// line without a line feed: `--soak K` must keep every selected check's case
/// count within 32 bits (the line names the largest K allowed); `--case N`
/// needs exactly one check selected, with numbered cases, N below its case
/// count times the soak factor.
[[nodiscard]] std::expected<void, std::string> check_case_options(
    const RunOptions& options, std::span<const vexa_testkit::Registration* const> selected);

/// What a listing prints for the selected checks; nothing for `Listing::None`.
/// `filtered`: the command line had selection arguments, so `--list-tests`
/// says "Matching test cases:" instead of "All available test cases:".
[[nodiscard]] std::string listing_text(Listing listing,
                                       std::span<const vexa_testkit::Registration* const> selected,
                                       bool filtered);

}  // namespace vexa_harness
