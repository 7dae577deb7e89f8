// Which checks a command line selects: the union of what its names select, less
// what its exclusions select, and the names that select nothing.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

// Catch2's parser of test names and tags is among the interfaces it declares
// for reuse.
#define CATCH_CONFIG_EXTERNAL_INTERFACES
#include <catch2/catch.hpp>

namespace vexa_testkit::detail {

/// The pieces of the command line's check arguments: each argument cut at its
/// commas, except commas inside double quotes or escaped with a backslash, and
/// trimmed. Empty pieces are dropped.
[[nodiscard]] std::vector<std::string> selection_items(std::span<const std::string> arguments);

struct Selection {
  /// Indices into the candidates, in their order.
  std::vector<std::size_t> chosen;
  /// The items that match no candidate, in command-line order.
  std::vector<std::string> unmatched;
};

/// Selects among `candidates` by `items`, each a Catch2 test pattern (a name,
/// wildcard or tag) or, after `~` or `exclude:`, an exclusion of one. The
/// inclusions' union (every visible candidate when there is none) less every
/// exclusion's matches; an item of either kind that matches nothing, or does
/// not parse, is unmatched.
[[nodiscard]] Selection select_checks(std::span<const Catch::TestCase> candidates,
                                      std::span<const std::string> items);

}  // namespace vexa_testkit::detail
