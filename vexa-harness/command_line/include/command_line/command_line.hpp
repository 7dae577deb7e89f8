// Reading the harness's command line into its options.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "command_line/run_options.hpp"

namespace vexa_harness {

/// The options of `argv` (`argv[0]` the program), or the one line, without a
/// line feed, that refuses the command line and names the option or value at
/// fault: an unknown option, an option without its value, a flag given a value
/// other than `true`, a value outside the option's words, a number that is not
/// plain decimal digits (no sign, no leading zero, no other base) or does not
/// fit, a zero where at least 1 is needed, any option given twice (`-w` once
/// per warning), a malformed selection item (see `selection_items`), two
/// listings, a listing with `--case`, `-a` with `-x`, `--soak` with
/// `--soak-for`, `--case` with `--soak-for` or `--shard`, a `--soak-for` that
/// is not a whole number of seconds, minutes or hours (`90s`, `10m`, `2h`) of
/// at least 1 s and at most 2^32 - 1 s, a `--shard` that is not `I/N` with
/// I < N. An unknown option or a missing value is refused first; of several
/// other faults, the first option's in `option_table()` order, and only then
/// two options that may not meet.
///
/// Whatever CLI11 does not take for an option is a selection argument: `~x`,
/// everything after `--`, and a lone `-`, which no check's name matches, so
/// that the selection refuses it.
/// `reporters` are the names `-r` takes, the default first.
[[nodiscard]] std::expected<RunOptions, std::string> parse_command_line(
    int argc, const char* const* argv, std::span<const std::string_view> reporters);

/// The text `--help` prints: usage and every option of `option_table()`, `-r`
/// with `reporters`.
[[nodiscard]] std::string help_text(std::string_view program,
                                    std::span<const std::string_view> reporters);

}  // namespace vexa_harness
