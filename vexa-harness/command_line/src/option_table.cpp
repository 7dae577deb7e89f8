/*
 * Holds the table that ties each option's spelling and help text to the function that lands its
 * value. The parser in command_line.cpp registers the rows with CLI11, then walks them in table
 * order and calls a row's `land` with the raw text of each value given. A landing function writes
 * into the `GivenOptions` reached through its `OptionLanding`, or returns the one-line refusal
 * that ends the reading. Conflicts between options are not settled here: the landing functions
 * leave enough behind in `GivenOptions` for `checked_together` to find them once every row has
 * landed.
 */
#include "command_line/option_table.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "command_line/selection.hpp"
#include "given_options.hpp"
#include "option_values.hpp"

namespace vexa_harness {
namespace {

using Landed = std::expected<void, std::string>;

// A value that `read` turns into `member` of the options.
template <auto member, auto read>
Landed into(const OptionLanding& landing, std::string_view text) {
  // `read` is one of the readers of option_values.hpp, fixed at compile time, so each row gets a
  // plain function of its own. For `--soak 5` the row's instance calls `soak_of("5")` and stores 5
  // in `RunOptions::soak`.
  auto value = read(text);
  // Leaves before the store, so a refused text never changes the member.
  if (!value) return std::unexpected(std::move(value.error()));
  landing.given.options.*member = std::move(*value);
  return {};
}

// A flag that sets `member` of the options.
template <auto member>
Landed sets(const OptionLanding& landing, std::string_view /*flag*/) {
  // The text can be ignored because `land_values` refuses a flag whose value is anything but
  // `true` before it calls this.
  landing.given.options.*member = true;
  return {};
}

// A listing: the first one given is the run's; a second one is refused once
// every option is read.
template <Listing listing>
Landed lists(const OptionLanding& landing, std::string_view /*flag*/) {
  // Must come before the `push_back`, which makes the list non-empty. Rows land in table order, so
  // "first" means first in the table: `--list-tags --list-tests` sets `Listing::Tests`, and the
  // two recorded names then make `checked_together` refuse the pair.
  if (landing.given.listings.empty()) landing.given.options.listing = listing;
  landing.given.listings.push_back(landing.option);
  return {};
}

Landed reporter(const OptionLanding& landing, std::string_view text) {
  // The permitted names come in through the landing, not from this table, which is why this row
  // needs its own function instead of `into`: `reporter_of` takes a second argument.
  std::expected<std::string, std::string> name = reporter_of(text, landing.reporters);
  if (!name) return std::unexpected(std::move(name.error()));
  landing.given.options.reporter = std::move(*name);
  return {};
}

// `-a` is `-x 1`, but the two together are refused, which only the whole
// command line shows.
Landed abort_flag(const OptionLanding& landing, std::string_view /*flag*/) {
  // Only noted here. `checked_together` first compares it with `abort_after` and then turns it
  // into an `abort_after` of 1; writing the 1 here would make `-a` look like `-x`.
  landing.given.abort = true;
  return {};
}

// Each warning at most once; `-w` itself may come back for the other one.
Landed warning(const OptionLanding& landing, std::string_view text) {
  RunOptions& options = landing.given.options;
  // Points at the field that the text selects, so that the duplicate test and the store below
  // serve both warnings.
  bool* field = nullptr;
  if (text == "NoAssertions") {
    field = &options.warn_no_assertions;
  } else if (text == "NoTests") {
    field = &options.warn_no_tests;
  } else {
    return std::unexpected(fmt::format("--warn takes NoAssertions or NoTests, not '{}'", text));
  }
  // The field doubles as the record that this warning was given: `-w NoTests -w NoAssertions` sets
  // two fields, while a second `-w NoTests` finds its field already true.
  if (*field) return std::unexpected(fmt::format("--warn {} given more than once", text));
  *field = true;
  return {};
}

// Kept as written: the selection matches it against the checks later; only
// a malformed item is refused here.
Landed selection_argument(const OptionLanding& landing, std::string_view argument) {
  // Called for its refusal alone; the split items are dropped. `select_checks` splits the stored
  // argument again when it matches the items against the checks.
  const std::expected<std::vector<std::string>, std::string> items = selection_items(argument);
  if (!items) return std::unexpected(items.error());
  // One entry for each argument, not for each item: `a,b` stays a single string, commas, quotes
  // and backslashes included.
  landing.given.options.selection.emplace_back(argument);
  return {};
}

using enum OptionForm;

// The order of the rows is behaviour, not just the layout of the help: values land in this order,
// so with `--jobs 0 --reporter bogus` the reporter is what gets refused. A name without dashes, as
// in the last row, is a positional argument to CLI11. A new option that simply stores a value
// needs a member of `RunOptions`, a reader and a row here.
constexpr std::array options{
    OptionRow{"-?,-h,--help", "", "print this help and exit", Flag, &sets<&RunOptions::help>},
    OptionRow{"-l,--list-tests", "", "list the selected checks", Flag, &lists<Listing::Tests>},
    OptionRow{"--list-test-names-only", "", "list the selected checks' names only", Flag,
              &lists<Listing::TestNamesOnly>},
    OptionRow{"-t,--list-tags", "", "list the selected checks' tags", Flag, &lists<Listing::Tags>},
    OptionRow{"--list-reporters", "", "list the reporters", Flag, &lists<Listing::Reporters>},
    OptionRow{"-r,--reporter", "NAME", "the report's form: {reporters} (the first is the default)",
              Value, &reporter},
    OptionRow{"-o,--out", "FILE", "write the report to FILE instead of standard output", Value,
              &into<&RunOptions::output_file, &output_file_of>},
    OptionRow{"-d,--durations", "yes|no", "report each check's duration (default: no)", Value,
              &into<&RunOptions::show_durations, &durations_of>},
    OptionRow{"-w,--warn", "WARNING",
              "NoAssertions: a check that records no assertion fails; NoTests: a run that runs no "
              "check fails (each at most once)",
              RepeatedValue, &warning},
    OptionRow{"--order", "decl|lex|rand",
              "run the checks in table order (the default), by name, or shuffled by --rng-seed",
              Value, &into<&RunOptions::order, &order_of>},
    OptionRow{"--rng-seed", "time|N",
              "the seed that shuffles the checks under --order rand; never changes a check's cases "
              "(default: 0)",
              Value, &into<&RunOptions::rng_seed, &rng_seed_of>},
    OptionRow{"-a,--abort", "", "start no check after the first failure", Flag, &abort_flag},
    OptionRow{"-x,--abortx", "N", "start no check after N failures (N >= 1)", Value,
              &into<&RunOptions::abort_after, &abortx_of>},
    OptionRow{"-j,--jobs", "N",
              "run N checks at the same time (default: 1, one per CPU under --soak or --soak-for; "
              "1 runs them one after another)",
              Value, &into<&RunOptions::jobs, &jobs_of>},
    OptionRow{"--case", "N",
              "replay case N of the one selected check; the cases before it are drawn but not run",
              Value, &into<&RunOptions::only_case, &case_of>},
    OptionRow{"--no-shrink", "", "do not look for a smaller failing variant of a failed case", Flag,
              &sets<&RunOptions::no_shrink>},
    OptionRow{"--soak", "K",
              "run each selected check with K times its number of cases, and report how many it "
              "examined (K >= 1)",
              Value, &into<&RunOptions::soak, &soak_of>},
    OptionRow{"--soak-for", "DURATION",
              "run each selected check's cases, past its default ones, until DURATION (such as "
              "90s, 10m or 2h) has passed since it started, and report how many it examined",
              Value, &into<&RunOptions::soak_for, &soak_for_of>},
    OptionRow{"--shard", "I/N",
              "walk only the cases whose number modulo N is I (0 <= I < N); every case is still "
              "drawn, so it keeps its number and values",
              Value, &into<&RunOptions::shard, &shard_of>},
    OptionRow{"--timeout", "SECONDS",
              "stop a check that runs longer (default: 60 times the --soak factor, or 60 plus the "
              "--soak-for budget; 0: no limit)",
              Value, &into<&RunOptions::timeout_seconds, &timeout_of>},
    OptionRow{"--progress", "auto|always|never",
              "show the running checks' cases on standard error: when it is a terminal (auto, the "
              "default), always, or never",
              Value, &into<&RunOptions::progress, &progress_of>},
    OptionRow{"--in-process", "",
              "run the checks in this process, one after another, for a debugger", Flag,
              &sets<&RunOptions::in_process>},
    // Last: a malformed selection item is refused only when every option is right.
    OptionRow{"check", "",
              "checks to run (default: all visible): a name (* at either end: a wildcard) or "
              "[tags]; ~ or exclude: excludes; commas separate items",
              Arguments, &selection_argument},
};

}  // namespace

// The array has static storage, so the span stays valid for the whole run. Callers pair rows with
// their CLI11 options by index, which relies on each call giving the same rows in the same order.
std::span<const OptionRow> option_table() { return options; }

std::string option_description(const OptionRow& row, std::span<const std::string_view> reporters) {
  static constexpr std::string_view placeholder = "{reporters}";
  std::string description(row.description);
  // A row without the placeholder keeps its description unchanged, and only the first placeholder
  // in a row is filled in. With reporters `a` and `b` the text becomes "the report's form: a and b
  // (the first is the default)".
  if (const std::size_t at = description.find(placeholder); at != std::string::npos) {
    description.replace(at, placeholder.size(), listed(reporters));
  }
  return description;
}

}  // namespace vexa_harness
