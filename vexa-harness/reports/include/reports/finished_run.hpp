// A whole run as its reporters see it: every selected check with its record,
// in the order they ran.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "reports/check_record.hpp"
#include "vexa_testkit/registration.hpp"
#include "vexa_testkit/seeded_cases.hpp"

namespace vexa_harness {

struct ReportedCheck {
  const vexa_testkit::Registration* registration = nullptr;
  CheckRecord record;
};

struct FinishedRun {
  /// The program's name without its folder: the JUnit suite's name.
  std::string program;
  /// Every selected check, in run order, each with exactly one record.
  std::vector<ReportedCheck> checks;
  /// From the first worker's start to the last record.
  std::chrono::nanoseconds elapsed{};
  /// When the run started, for the JUnit timestamp.
  std::chrono::system_clock::time_point started;
  std::string hostname;
  /// `-d yes`: a duration line per check.
  bool show_durations = false;
  /// Under `--soak`, `--soak-for` or `--shard`: each check line says how many
  /// cases the check examined.
  bool counts_cases = false;
  /// Under `--shard`: the shard every check walked, named in each check line
  /// and in the JUnit suite's properties.
  std::optional<vexa_testkit::Shard> shard;
  /// The signal that interrupted the run, if one did.
  std::optional<int> interrupted_by;
};

}  // namespace vexa_harness
