// The command that replays one failing case alone, named in the report of a
// run that walked more cases than a default run, or only a shard of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "reports/finished_run.hpp"
#include "vexa_testkit/registration.hpp"

namespace vexa_harness {

/// "replay: vexa-tests <check> --soak K --case N": the command line that runs
/// case `number` of `check` alone, `program` being the program's name as
/// invoked, K the smallest soak factor whose cases include case N (left out
/// when it is 1). A name holding anything but letters, digits and `_:.-` is
/// put in single quotes for a POSIX shell.
[[nodiscard]] std::string replay_line(std::string_view program,
                                      const vexa_testkit::Registration& check,
                                      std::uint32_t number);

/// Adds the replay line after the other context lines of `check`'s failure,
/// when it failed on a numbered case; leaves any other record as it is.
void add_replay_line(ReportedCheck& check, std::string_view program);

}  // namespace vexa_harness
