// Which checks a command line selects, in which order they run, and what the
// listings print.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "run_options.hpp"
#include "vexa_testkit/registration.hpp"

namespace vexa_harness {

/// The indices into `table` of the checks that `arguments` select, in table
/// order: the union of what the inclusions match (every visible check when
/// there is none) less what the exclusions (`~x`, `exclude:x`) match. Each
/// argument is cut at commas outside double quotes. Refused, with one line per
/// problem (each ending in a line feed), when an item matches no check ("no
/// check matches 'x'") or nothing is left to run ("the command line leaves no
/// check to run").
[[nodiscard]] std::expected<std::vector<std::size_t>, std::string> select_checks(
    std::span<const vexa_testkit::Registration* const> table,
    std::span<const std::string> arguments);

/// `selected` put in the order the checks run: as given, by name, or shuffled
/// by `seed`.
[[nodiscard]] std::vector<std::size_t> run_order(
    std::span<const vexa_testkit::Registration* const> table, std::vector<std::size_t> selected,
    RunOrder order, std::uint64_t seed);

/// Refuses `--case` and `--soak` that do not fit the selected checks, with one
/// line without a line feed: `--case` needs exactly one check, which has that
/// case; `--soak K` must keep every selected check's case count within 32 bits.
[[nodiscard]] std::expected<void, std::string> check_case_options(
    const RunOptions& options, std::span<const vexa_testkit::Registration* const> selected);

/// What a listing prints for the selected checks.
[[nodiscard]] std::string listing_text(Listing listing,
                                       std::span<const vexa_testkit::Registration* const> selected);

}  // namespace vexa_harness
