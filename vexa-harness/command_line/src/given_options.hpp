// What the options give as their rows' values land, before they are checked
// against one another.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "command_line/option_table.hpp"
#include "command_line/run_options.hpp"

namespace vexa_harness {

struct GivenOptions {
  RunOptions options;
  /// The listings given, by name, in table order: more than one is refused.
  std::vector<std::string_view> listings;
  /// `-a`, which `-x` may not join.
  bool abort = false;
};

struct OptionLanding {
  /// As `option_name` gives it, for the refusals.
  std::string_view option;
  /// The names `-r` takes.
  std::span<const std::string_view> reporters;
  GivenOptions& given;
};

}  // namespace vexa_harness
