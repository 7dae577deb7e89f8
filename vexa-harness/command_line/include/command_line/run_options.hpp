// The harness's options, as the command line gives them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vexa_testkit/seeded_cases.hpp"

namespace vexa_harness {

/// The order in which the selected checks run and are reported.
enum class RunOrder {
  Declared,  ///< table order (the default)
  Lexical,   ///< byte order of the names
  Random,    ///< shuffled by the run's seed
};

/// Whether the run draws its progress line on standard error.
enum class ProgressMode {
  Auto,    ///< when standard error is a terminal (the default)
  Always,  ///< whatever standard error is
  Never,
};

/// What the run does instead of running checks.
enum class Listing { None, Tests, TestNamesOnly, Tags, Reporters };

struct RunOptions {
  /// The selection arguments, as given; none selects every visible check.
  std::vector<std::string> selection;
  bool help = false;
  Listing listing = Listing::None;
  /// `-r NAME`, one of the reporters the command line was read with;
  /// nothing: the first of them, the default.
  std::optional<std::string> reporter;
  /// Where the report goes; nothing: standard output.
  std::optional<std::string> output_file;
  /// `-d yes`: a line with each check's duration in seconds.
  bool show_durations = false;
  /// `-w NoAssertions`: a check that records no assertion fails.
  bool warn_no_assertions = false;
  /// `-w NoTests`: a run that runs no check fails.
  bool warn_no_tests = false;
  RunOrder order = RunOrder::Declared;
  /// Shuffles the checks under `RunOrder::Random`; never changes a check's cases.
  std::uint64_t rng_seed = 0;
  /// `-a` (1) or `-x N`: no check starts after this many have failed.
  std::optional<std::uint32_t> abort_after;
  /// Workers; nothing: the CPUs this process may use, at most one per check.
  std::optional<std::uint32_t> jobs;
  /// `--case N`: replay that case of the one selected check.
  std::optional<std::uint32_t> only_case;
  bool no_shrink = false;
  /// `--soak K`: K times each check's cases.
  std::optional<std::uint32_t> soak;
  /// `--soak-for DURATION`: each check walks cases until this long after it started.
  std::optional<std::chrono::seconds> soak_for;
  /// `--shard I/N`: each check walks only the cases whose number modulo N is I.
  std::optional<vexa_testkit::Shard> shard;
  /// `--timeout SECONDS` per check; nothing: 60 s times the soak factor, or
  /// 60 s plus the `--soak-for` budget; 0: no limit.
  std::optional<std::uint32_t> timeout_seconds;
  /// `--progress`: the line that shows the running checks' cases.
  ProgressMode progress = ProgressMode::Auto;
  /// `--in-process`: run the checks in the harness's own process, one after
  /// another, for a debugger.
  bool in_process = false;

  friend bool operator==(const RunOptions&, const RunOptions&) = default;
};

}  // namespace vexa_harness
