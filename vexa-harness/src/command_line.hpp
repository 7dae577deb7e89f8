// Reading the harness's command line into its options.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "run_options.hpp"

namespace vexa_harness {

/// The options of `argv` (`argv[0]` the program), or the one line, without a
/// line feed, that refuses the command line: an unknown option, a malformed or
/// out-of-range number, a repeated option that takes one value, an empty
/// selection item, `-x 0`, a listing together with `--case`.
[[nodiscard]] std::expected<RunOptions, std::string> parse_command_line(int argc,
                                                                        const char* const* argv);

/// The text `--help` prints: usage and every option, ours included.
[[nodiscard]] std::string help_text(std::string_view program);

}  // namespace vexa_harness
