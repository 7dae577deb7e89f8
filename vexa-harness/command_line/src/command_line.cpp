#include "command_line/command_line.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include "command_line/selection.hpp"
#include "option_values.hpp"

namespace vexa_harness {
namespace {

// Every option, as CLI11 holds it: the raw texts, read after the parse, so
// that each refusal is one line of ours and CLI11 converts nothing.
struct Options {
  CLI::Option* selection;
  CLI::Option* help;
  CLI::Option* list_tests;
  CLI::Option* list_test_names_only;
  CLI::Option* list_tags;
  CLI::Option* list_reporters;
  CLI::Option* reporter;
  CLI::Option* out;
  CLI::Option* durations;
  CLI::Option* warn;
  CLI::Option* order;
  CLI::Option* rng_seed;
  CLI::Option* abort;
  CLI::Option* abortx;
  CLI::Option* jobs;
  CLI::Option* only_case;
  CLI::Option* no_shrink;
  CLI::Option* soak;
  CLI::Option* soak_for;
  CLI::Option* shard;
  CLI::Option* timeout;
  CLI::Option* progress;
  CLI::Option* in_process;
};

CLI::Option* flag(CLI::App& app, const std::string& names, const std::string& description) {
  // Every occurrence kept: a repeated flag is refused, not merged.
  return app.add_flag(names)
      ->description(description)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

CLI::Option* valued(CLI::App& app, const std::string& names, const std::string& value_name,
                    const std::string& description) {
  return app.add_option(names)
      ->description(description)
      ->type_name(value_name)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

Options add_options(CLI::App& app, std::span<const std::string_view> reporters) {
  // Our own help flag: CLI11's would end the parse by throwing, and `-?` is ours too.
  app.set_help_flag();
  // Unknown options are collected, not thrown, so that the refusal names one.
  app.allow_extras();
  Options options{};
  options.selection = app.add_option("check")->description(
      "checks to run (default: all visible): a name (* at either end: a wildcard) or [tags]; "
      "~ or exclude: excludes; commas separate items");
  // A minimum that is never reached keeps every positional argument in this
  // option, one result each. The usual unlimited form would also split a `[a,b]`
  // argument into `a` and `b`.
  options.selection->expected(CLI::detail::expected_max_vector_size,
                              CLI::detail::expected_max_vector_size);
  options.selection->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  options.help = flag(app, "-?,-h,--help", "print this help and exit");
  options.list_tests = flag(app, "-l,--list-tests", "list the selected checks");
  options.list_test_names_only =
      flag(app, "--list-test-names-only", "list the selected checks' names only");
  options.list_tags = flag(app, "-t,--list-tags", "list the selected checks' tags");
  options.list_reporters = flag(app, "--list-reporters", "list the reporters");
  options.reporter =
      valued(app, "-r,--reporter", "NAME",
             fmt::format("the report's form: {} (the first is the default)", listed(reporters)));
  options.out =
      valued(app, "-o,--out", "FILE", "write the report to FILE instead of standard output");
  options.durations =
      valued(app, "-d,--durations", "yes|no", "report each check's duration (default: no)");
  options.warn = valued(app, "-w,--warn", "WARNING",
                        "NoAssertions: a check that records no assertion fails; NoTests: a run "
                        "that runs no check fails (each at most once)");
  options.order = valued(app, "--order", "decl|lex|rand",
                         "run the checks in table order (the default), by name, or shuffled by "
                         "--rng-seed");
  options.rng_seed = valued(app, "--rng-seed", "time|N",
                            "the seed that shuffles the checks under --order rand; never "
                            "changes a check's cases (default: 0)");
  options.abort = flag(app, "-a,--abort", "start no check after the first failure");
  options.abortx = valued(app, "-x,--abortx", "N", "start no check after N failures (N >= 1)");
  options.jobs = valued(app, "-j,--jobs", "N",
                        "run N checks at the same time (default: 1, one per CPU under --soak or "
                        "--soak-for; 1 runs them one after another)");
  options.only_case = valued(app, "--case", "N",
                             "replay case N of the one selected check; the cases before it "
                             "are drawn but not run");
  options.no_shrink =
      flag(app, "--no-shrink", "do not look for a smaller failing variant of a failed case");
  options.soak = valued(app, "--soak", "K",
                        "run each selected check with K times its number of cases, and report "
                        "how many it examined (K >= 1)");
  options.soak_for = valued(app, "--soak-for", "DURATION",
                            "run each selected check's cases, past its default ones, until "
                            "DURATION (such as 90s, 10m or 2h) has passed since it started, and "
                            "report how many it examined");
  options.shard = valued(app, "--shard", "I/N",
                         "walk only the cases whose number modulo N is I (0 <= I < N); every "
                         "case is still drawn, so it keeps its number and values");
  options.timeout = valued(app, "--timeout", "SECONDS",
                           "stop a check that runs longer (default: 60 times the --soak "
                           "factor, or 60 plus the --soak-for budget; 0: no limit)");
  options.progress = valued(app, "--progress", "auto|always|never",
                            "show the running checks' cases on standard error: when it is a "
                            "terminal (auto, the default), always, or never");
  options.in_process = flag(app, "--in-process",
                            "run the checks in this process, one after another, for a "
                            "debugger");
  return options;
}

// The option's name in a refusal: the long one, whichever the command line used.
std::string name_of(const CLI::Option* option) { return option->get_name(); }

// The one value of an option that takes one; nothing when it is not given.
std::expected<std::optional<std::string>, std::string> single_value(const CLI::Option* option) {
  const std::vector<std::string>& values = option->results();
  if (values.empty()) return std::nullopt;
  if (values.size() > 1) {
    return std::unexpected(fmt::format("{} given more than once", name_of(option)));
  }
  return values.front();
}

// Each value read from an option: nothing when the option is absent.
template <typename T>
using Read = std::expected<std::optional<T>, std::string>;

// True when a flag is given. CLI11 hands `--flag=text` the text as its value;
// only `true`, its own word for a bare flag, means the flag.
Read<bool> flag_given(const CLI::Option* option) {
  const std::vector<std::string>& values = option->results();
  if (values.empty()) return std::nullopt;
  if (values.size() > 1) {
    return std::unexpected(fmt::format("{} given more than once", name_of(option)));
  }
  if (values.front() != "true") {
    return std::unexpected(
        fmt::format("{} takes no value, not '{}'", name_of(option), values.front()));
  }
  return true;
}

// The argument CLI11 took for an option that it does not know, reduced to the
// option: `--name=value` to `--name`, `-xyz` to `-x`.
std::string unknown_option(std::string_view argument) {
  if (argument.starts_with("--")) return std::string(argument.substr(0, argument.find('=')));
  return std::string(argument.substr(0, 2));
}

// The option at the end of the command line that lacks its value, as written
// there: CLI11 takes any next argument as a value, so only the last one can
// lack it.
std::string option_without_value(const CLI::App& app, std::string_view last) {
  const std::string written = last.starts_with("--")
                                  ? std::string(last.substr(0, last.find('=')))
                                  : fmt::format("-{}", last.empty() ? ' ' : last.back());
  const CLI::Option* const option = app.get_option_no_throw(written);
  return option != nullptr ? name_of(option) : written;
}

template <typename T, typename Convert>
Read<T> read(const CLI::Option* option, Convert convert) {
  const std::expected<std::optional<std::string>, std::string> text = single_value(option);
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::nullopt;
  // NOLINTNEXTLINE(bugprone-unchecked-optional-access): checked just above
  std::expected<T, std::string> value = convert(**text);
  if (!value) return std::unexpected(std::move(value.error()));
  return std::move(*value);
}

// Stores a value that is given in `field`; the refusal when it is malformed.
template <typename T, typename Field>
std::optional<std::string> assign(const Read<T>& value, Field& field) {
  if (!value) return value.error();
  const std::optional<T>& given = *value;
  // NOLINTNEXTLINE(bugprone-unchecked-optional-access,bugprone-optional-value-conversion)
  if (given) field = *given;
  return std::nullopt;
}

std::expected<RunOptions, std::string> read_options(const Options& given,
                                                    std::span<const std::string_view> reporters) {
  RunOptions options;
  bool list_tests = false;
  bool list_test_names_only = false;
  bool list_tags = false;
  bool list_reporters = false;
  bool abort = false;
  std::optional<std::uint32_t> abort_after;
  // Read in this order, so the first refusal is the same on every run.
  const std::optional<std::string> refusals[] = {
      assign(flag_given(given.help), options.help),
      assign(flag_given(given.list_tests), list_tests),
      assign(flag_given(given.list_test_names_only), list_test_names_only),
      assign(flag_given(given.list_tags), list_tags),
      assign(flag_given(given.list_reporters), list_reporters),
      assign(
          read<std::string>(given.reporter,
                            [&](const std::string& text) { return reporter_of(text, reporters); }),
          options.reporter),
      assign(read<std::string>(given.out, output_file_of), options.output_file),
      assign(read<bool>(given.durations, durations_of), options.show_durations),
      assign(read<RunOrder>(given.order, order_of), options.order),
      assign(read<std::uint64_t>(given.rng_seed, rng_seed_of), options.rng_seed),
      assign(flag_given(given.abort), abort),
      assign(read<std::uint32_t>(given.abortx, abortx_of), abort_after),
      assign(read<std::uint32_t>(given.jobs, jobs_of), options.jobs),
      assign(read<std::uint32_t>(given.only_case, case_of), options.only_case),
      assign(flag_given(given.no_shrink), options.no_shrink),
      assign(read<std::uint32_t>(given.soak, soak_of), options.soak),
      assign(read<std::chrono::seconds>(given.soak_for, soak_for_of), options.soak_for),
      assign(read<vexa_testkit::Shard>(given.shard, shard_of), options.shard),
      assign(read<std::uint32_t>(given.timeout, timeout_of), options.timeout_seconds),
      assign(flag_given(given.in_process), options.in_process),
      assign(read<ProgressMode>(given.progress, progress_of), options.progress),
  };
  for (const std::optional<std::string>& refusal : refusals) {
    if (refusal) return std::unexpected(*refusal);
  }

  // Each warning at most once; `-w` itself may come back for the other one.
  for (const std::string& warning : given.warn->results()) {
    bool* field = nullptr;
    if (warning == "NoAssertions") {
      field = &options.warn_no_assertions;
    } else if (warning == "NoTests") {
      field = &options.warn_no_tests;
    } else {
      return std::unexpected(
          fmt::format("--warn takes NoAssertions or NoTests, not '{}'", warning));
    }
    if (*field) return std::unexpected(fmt::format("--warn {} given more than once", warning));
    *field = true;
  }

  for (const std::string& argument : given.selection->results()) {
    const std::expected<std::vector<std::string>, std::string> items = selection_items(argument);
    if (!items) return std::unexpected(items.error());
    options.selection.push_back(argument);
  }

  struct Given {
    bool given;
    std::string_view name;
    Listing listing;
  };
  const Given listings[] = {
      {list_tests, "--list-tests", Listing::Tests},
      {list_test_names_only, "--list-test-names-only", Listing::TestNamesOnly},
      {list_tags, "--list-tags", Listing::Tags},
      {list_reporters, "--list-reporters", Listing::Reporters},
  };
  std::optional<std::string_view> listing_name;
  for (const Given& listing : listings) {
    if (!listing.given) continue;
    if (listing_name) {
      return std::unexpected(
          fmt::format("{} and {} cannot be combined", *listing_name, listing.name));
    }
    listing_name = listing.name;
    options.listing = listing.listing;
  }
  // A listing runs no check, so there is no case to replay.
  if (listing_name && options.only_case) {
    return std::unexpected(fmt::format("{} and --case cannot be combined", *listing_name));
  }
  // A count of cases and a time for them contradict each other.
  if (options.soak && options.soak_for) {
    return std::unexpected(std::string("--soak and --soak-for cannot be combined"));
  }
  // A replay walks its one case, whatever a budget or a shard would say.
  if (options.only_case && options.soak_for) {
    return std::unexpected(std::string("--soak-for and --case cannot be combined"));
  }
  if (options.only_case && options.shard) {
    return std::unexpected(std::string("--shard and --case cannot be combined"));
  }
  if (abort && abort_after) {
    return std::unexpected(std::string("--abort and --abortx cannot be combined"));
  }
  if (abort) abort_after = 1;
  options.abort_after = abort_after;
  return options;
}

}  // namespace

std::expected<RunOptions, std::string> parse_command_line(
    int argc, const char* const* argv, std::span<const std::string_view> reporters) {
  CLI::App app;
  const Options options = add_options(app, reporters);
  // CLI11 takes the arguments last first; the program's name is not one of them.
  std::vector<std::string> arguments;
  for (int index = argc - 1; index > 0; --index) arguments.emplace_back(argv[index]);
  try {
    app.parse(arguments);
  } catch (const CLI::ArgumentMismatch&) {
    return std::unexpected(
        fmt::format("{} needs a value", option_without_value(app, argv[argc - 1])));
  } catch (const CLI::ParseError& error) {
    // None is expected with these options; whatever it is, it stays one line.
    std::string line = error.what();
    std::ranges::replace(line, '\n', ' ');
    return std::unexpected(line);
  }
  for (const std::string& extra : app.remaining()) {
    // CLI11 files the `--` that ends the options among the extras.
    if (extra == "--") continue;
    return std::unexpected(fmt::format("unknown option '{}'", unknown_option(extra)));
  }
  return read_options(options, reporters);
}

std::string help_text(std::string_view program, std::span<const std::string_view> reporters) {
  CLI::App app("Runs the checks of this program, each in a process of its own, and reports them.",
               std::string(program));
  static_cast<void>(add_options(app, reporters));
  return app.help();
}

}  // namespace vexa_harness
