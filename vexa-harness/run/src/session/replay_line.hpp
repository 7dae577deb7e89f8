// The command that replays one failing case alone, named in the report of a
// run that walked more cases than a default run, or only a shard of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "command_line/run_options.hpp"
#include "reports/check_record.hpp"
#include "reports/finished_run.hpp"
#include "vexa_testkit/registration.hpp"

namespace vexa_harness {

/// The settings of a run, besides its cases, that a replay of one of its
/// failing cases repeats because they change what the replay meets.
struct ReplaySettings {
  /// `--timeout S`; nothing: the replay's own default limit.
  std::optional<std::uint32_t> timeout_seconds;
  /// `--no-shrink`.
  bool no_shrink = false;
  /// `--in-process`.
  bool in_process = false;

  friend bool operator==(const ReplaySettings&, const ReplaySettings&) = default;
};

/// What a replay of `failure`, met in a run with `options`, repeats: the time
/// limit the run was given, or the one `failure` ran past whatever set it;
/// `--no-shrink` and `--in-process` when the run had them.
[[nodiscard]] ReplaySettings replay_settings(const RunOptions& options, const Failed& failure);

/// "replay: vexa-tests <check> --soak K --case N --timeout S --no-shrink
/// --in-process": the command line that runs case `number` of `check` alone
/// with `settings`, `program` being the program's name as invoked, K the
/// smallest soak factor whose cases include case N (left out when it is 1),
/// and each setting left out when `settings` has none. A name holding
/// anything but letters, digits and `_:.-/` is put in single quotes for a
/// POSIX shell.
[[nodiscard]] std::string replay_line(std::string_view program,
                                      const vexa_testkit::Registration& check, std::uint32_t number,
                                      const ReplaySettings& settings);

/// Adds the replay line after the other context lines of `check`'s failure in
/// a run with `options`, when it failed on a numbered case; leaves any other
/// record as it is.
void add_replay_line(ReportedCheck& check, std::string_view program, const RunOptions& options);

}  // namespace vexa_harness
