// The harness's options, one row each: the one place an option is declared.
// Its CLI11 registration, its reading into `RunOptions` and its `--help` line
// are all made from its row.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace vexa_harness {

/// How an option stands on the command line.
enum class OptionForm {
  Flag,           ///< no value; given at most once
  Value,          ///< one value; given at most once
  RepeatedValue,  ///< one value each time it is given
  Arguments,      ///< what no option takes: the selection
};

/// Where an option's value lands, and what it is read against; private to
/// the command line.
struct OptionLanding;

/// Puts one value of an option (`true` for a flag) where the run reads it, or
/// refuses it with one line without a line feed.
using LandValue = std::expected<void, std::string> (*)(const OptionLanding& landing,
                                                       std::string_view value);

/// One option, as CLI11 registers it, `--help` shows it and its value lands.
struct OptionRow {
  /// As CLI11 takes them, "-j,--jobs"; for `Arguments`, the one word `--help` shows.
  std::string_view names;
  /// What `--help` shows after the names: "N", "yes|no"; empty for a flag and
  /// for `Arguments`.
  std::string_view value_name;
  /// The `--help` text; "{reporters}" stands for the reporters' names.
  std::string_view description;
  OptionForm form;
  LandValue land;
};

/// Every option, in the order the command line is read, so that of two
/// faults it refuses the same one on every run, and `--help` lists them (the
/// selection, last here, is listed apart, before them).
[[nodiscard]] std::span<const OptionRow> option_table();

/// The name a refusal gives the row's option, whichever name the command line
/// used: its long name ("--jobs"), else its first name.
[[nodiscard]] constexpr std::string_view option_name(const OptionRow& row) {
  const std::size_t long_name = row.names.find("--");
  const std::string_view from =
      row.names.substr(long_name == std::string_view::npos ? 0 : long_name);
  return from.substr(0, from.find(','));
}

/// The row's `--help` text, with `reporters` listed for "{reporters}".
[[nodiscard]] std::string option_description(const OptionRow& row,
                                             std::span<const std::string_view> reporters);

}  // namespace vexa_harness
