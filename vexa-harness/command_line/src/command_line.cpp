#include "command_line/command_line.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include "command_line/option_table.hpp"
#include "given_options.hpp"

namespace vexa_harness {
namespace {

// The command line as CLI11 holds it, made from the option table for parsing
// and for `--help` alike. CLI11 keeps every value as its raw text, read after
// the parse, so that each refusal is one line of ours and CLI11 converts
// nothing.
struct CommandLineApp {
  std::unique_ptr<CLI::App> app;
  /// The option of each row of `option_table()`, in its order.
  std::vector<CLI::Option*> options;
};

CLI::Option* add_row(CLI::App& app, const OptionRow& row,
                     std::span<const std::string_view> reporters) {
  const std::string names(row.names);
  const std::string description = option_description(row, reporters);
  // Every occurrence kept: an option given twice is refused, not merged.
  constexpr CLI::MultiOptionPolicy every = CLI::MultiOptionPolicy::TakeAll;
  switch (row.form) {
    case OptionForm::Flag:
      return app.add_flag(names)->description(description)->multi_option_policy(every);
    case OptionForm::Value:
    case OptionForm::RepeatedValue:
      return app.add_option(names)
          ->description(description)
          ->type_name(std::string(row.value_name))
          ->multi_option_policy(every);
    case OptionForm::Arguments: {
      CLI::Option* const arguments =
          app.add_option(names)->description(description)->multi_option_policy(every);
      // A minimum that is never reached keeps every positional argument in
      // this option, one result each. The usual unlimited form would also
      // split a `[a,b]` argument into `a` and `b`.
      arguments->expected(CLI::detail::expected_max_vector_size,
                          CLI::detail::expected_max_vector_size);
      return arguments;
    }
  }
  // Only a cast makes another form; it has no option.
  return nullptr;
}

CommandLineApp command_line_app(std::string_view program,
                                std::span<const std::string_view> reporters) {
  CommandLineApp made{
      .app = std::make_unique<CLI::App>(
          "Runs the checks of this program, each in a process of its own, and reports them.",
          std::string(program)),
      .options = {},
  };
  // Our own help flag: CLI11's would end the parse by throwing, and `-?` is ours too.
  made.app->set_help_flag();
  // Unknown options are collected, not thrown, so that the refusal names one.
  made.app->allow_extras();
  for (const OptionRow& row : option_table()) {
    made.options.push_back(add_row(*made.app, row, reporters));
  }
  return made;
}

// Lands each value the command line gave the row's option, or the first refusal.
std::expected<void, std::string> land_values(const OptionRow& row, const CLI::Option& option,
                                             const OptionLanding& landing) {
  const std::vector<std::string>& values = option.results();
  switch (row.form) {
    case OptionForm::Flag:
    case OptionForm::Value:
      if (values.empty()) return {};
      if (values.size() > 1) {
        return std::unexpected(fmt::format("{} given more than once", landing.option));
      }
      // CLI11 hands `--flag=text` the text as its value; only `true`, its own
      // word for a bare flag, means the flag.
      if (row.form == OptionForm::Flag && values.front() != "true") {
        return std::unexpected(
            fmt::format("{} takes no value, not '{}'", landing.option, values.front()));
      }
      return row.land(landing, values.front());
    case OptionForm::RepeatedValue:
    case OptionForm::Arguments:
      for (const std::string& value : values) {
        if (std::expected<void, std::string> landed = row.land(landing, value); !landed) {
          return landed;
        }
      }
      return {};
  }
  return {};
}

// The options, once those that may not meet are refused.
std::expected<RunOptions, std::string> checked_together(GivenOptions given) {
  RunOptions& options = given.options;
  if (given.listings.size() > 1) {
    return std::unexpected(
        fmt::format("{} and {} cannot be combined", given.listings[0], given.listings[1]));
  }
  // A listing runs no check, so there is no case to replay.
  if (!given.listings.empty() && options.only_case) {
    return std::unexpected(fmt::format("{} and --case cannot be combined", given.listings[0]));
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
  if (given.abort && options.abort_after) {
    return std::unexpected(std::string("--abort and --abortx cannot be combined"));
  }
  if (given.abort) options.abort_after = 1;
  return std::move(options);
}

// Every row's values, in table order, so that of two faults the same one is
// refused on every run; then the options against one another.
std::expected<RunOptions, std::string> read_options(const CommandLineApp& command_line,
                                                    std::span<const std::string_view> reporters) {
  GivenOptions given;
  const std::span<const OptionRow> rows = option_table();
  for (std::size_t at = 0; at < rows.size(); ++at) {
    const OptionLanding landing{
        .option = option_name(rows[at]), .reporters = reporters, .given = given};
    if (std::expected<void, std::string> landed =
            land_values(rows[at], *command_line.options[at], landing);
        !landed) {
      return std::unexpected(std::move(landed.error()));
    }
  }
  return checked_together(std::move(given));
}

// The argument CLI11 took for an option that it does not know, reduced to the
// option: `--name=value` to `--name`, `-xyz` to `-x`.
std::string unknown_option(std::string_view argument) {
  if (argument.starts_with("--")) return std::string(argument.substr(0, argument.find('=')));
  return std::string(argument.substr(0, 2));
}

// The option at the end of the command line that lacks its value, by the
// name a refusal gives it: CLI11 takes any next argument as a value, so only
// the last one can lack it.
std::string option_without_value(const CommandLineApp& command_line, std::string_view last) {
  std::string written = last.starts_with("--")
                            ? std::string(last.substr(0, last.find('=')))
                            : fmt::format("-{}", last.empty() ? ' ' : last.back());
  const auto given =
      std::ranges::find(command_line.options, command_line.app->get_option_no_throw(written));
  if (given == command_line.options.end()) return written;
  const auto row = std::ranges::distance(command_line.options.begin(), given);
  return std::string(option_name(option_table()[static_cast<std::size_t>(row)]));
}

}  // namespace

std::expected<RunOptions, std::string> parse_command_line(
    int argc, const char* const* argv, std::span<const std::string_view> reporters) {
  // No program name: only `--help` shows it.
  const CommandLineApp command_line = command_line_app({}, reporters);
  CLI::App& app = *command_line.app;
  // CLI11 takes the arguments last first; the program's name is not one of them.
  std::vector<std::string> arguments;
  for (int index = argc - 1; index > 0; --index) arguments.emplace_back(argv[index]);
  try {
    app.parse(arguments);
  } catch (const CLI::ArgumentMismatch&) {
    return std::unexpected(
        fmt::format("{} needs a value", option_without_value(command_line, argv[argc - 1])));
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
  return read_options(command_line, reporters);
}

std::string help_text(std::string_view program, std::span<const std::string_view> reporters) {
  return command_line_app(program, reporters).app->help();
}

}  // namespace vexa_harness
