#include "session/replay_line.hpp"

#include <algorithm>
#include <variant>

#include <fmt/format.h>

namespace vexa_harness {
namespace {

// A word a POSIX shell passes on unchanged: the names of our checks and
// programs are such words, so the line stays as plain as a person types it.
std::string shell_word(std::string_view word) {
  const bool plain = !word.empty() && std::ranges::all_of(word, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == ':' || c == '.' || c == '-' || c == '/';
  });
  if (plain) return std::string(word);
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

std::string replay_line(std::string_view program, const vexa_testkit::Registration& check,
                        std::uint32_t number) {
  std::string line = fmt::format("replay: {} {}", shell_word(program), shell_word(check.name));
  // A soak run's cases after the default ones exist only under a soak factor
  // that reaches them; the harness refuses --case past the last case.
  const std::uint32_t soak = check.case_count == 0 ? 1 : number / check.case_count + 1;
  if (soak > 1) line += fmt::format(" --soak {}", soak);
  return line + fmt::format(" --case {}", number);
}

void add_replay_line(ReportedCheck& check, std::string_view program) {
  Failed* const failed = std::get_if<Failed>(&check.record.outcome);
  if (failed == nullptr || !failed->case_number) return;
  failed->context.push_back(replay_line(program, *check.registration, *failed->case_number));
}

}  // namespace vexa_harness
