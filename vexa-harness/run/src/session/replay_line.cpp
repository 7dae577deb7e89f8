#include "session/replay_line.hpp"

#include <algorithm>
#include <chrono>
#include <variant>

#include <fmt/format.h>

#include "ledger/time_limit.hpp"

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

ReplaySettings replay_settings(const RunOptions& options, const Failed& failure) {
  ReplaySettings settings{.timeout_seconds = options.timeout_seconds,
                          .no_shrink = options.no_shrink,
                          .in_process = options.in_process};
  // A limit the run was given is repeated whatever the failure: it decides
  // whether a slow case passes, fails or is killed (`--timeout 0` lets one run
  // for ever). A default limit is repeated only for a check that ran past it:
  // the replay's default is 60 s times its own soak factor, another limit,
  // and the failure names the limit it met; any other failure ended its case
  // within the limit, though the cases before it had used part of it.
  if (!settings.timeout_seconds && failure.kind == FailureKind::Timeout) {
    const std::optional<std::chrono::seconds> limit =
        check_time_limit(options.soak.value_or(1), options.soak_for, std::nullopt);
    // A limit that a check ran past was reached, so it fits in 32 bits.
    if (limit) settings.timeout_seconds = static_cast<std::uint32_t>(limit->count());
  }
  return settings;
}

std::string replay_line(std::string_view program, const vexa_testkit::Registration& check,
                        std::uint32_t number, const ReplaySettings& settings) {
  std::string line = fmt::format("replay: {} {}", shell_word(program), shell_word(check.name));
  // A soak run's cases after the default ones exist only under a soak factor
  // that reaches them; the harness refuses --case past the last case.
  const std::uint32_t soak = check.case_count == 0 ? 1 : number / check.case_count + 1;
  if (soak > 1) line += fmt::format(" --soak {}", soak);
  line += fmt::format(" --case {}", number);
  if (settings.timeout_seconds) line += fmt::format(" --timeout {}", *settings.timeout_seconds);
  // Shrinking walks more variants of the case, any of which may end or hang
  // the worker, and adds the variant's line: the replay shrinks as the run did.
  if (settings.no_shrink) line += " --no-shrink";
  // In the harness's own process no time limit applies, and a crash leaves no report.
  if (settings.in_process) line += " --in-process";
  return line;
}

void add_replay_line(ReportedCheck& check, std::string_view program, const RunOptions& options) {
  Failed* const failed = std::get_if<Failed>(&check.record.outcome);
  if (failed == nullptr || !failed->case_number) return;
  failed->context.push_back(replay_line(program, *check.registration, *failed->case_number,
                                        replay_settings(options, *failed)));
}

}  // namespace vexa_harness
