// For tests of the command line: the reporters it is read with here, and a
// command line parsed as the harness parses it.
#pragma once

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "command_line/command_line.hpp"

namespace vexa_harness::testing {

// The reporters the command line is read with here: its own list, so that
// a reporter added to the harness changes nothing in these tests.
inline constexpr std::array<std::string_view, 4> reporters{"console", "compact", "junit", "xml"};

// `arguments` as the command line after the program's name.
inline std::expected<RunOptions, std::string> parsed(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv{"vexa-tests"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  return parse_command_line(static_cast<int>(argv.size()), argv.data(), reporters);
}

// `arguments` as one line, for a failure to name the command line it was about.
inline std::string shown(const std::vector<std::string>& arguments) {
  return fmt::format("{}", fmt::join(arguments, " | "));
}

}  // namespace vexa_harness::testing
