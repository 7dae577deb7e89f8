// The run a check is called with: how its seeded cases are to run (one case
// replayed, more cases by count or for a time, one shard of them, a failure
// shrunk), and what they did, which the check's case loop leaves there.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

namespace vexa_testkit {

/// Where a running loop says which case it is on: the case's number plus one,
/// 0 before the first. A supervisor reads it from memory shared with the
/// worker process, to name the case of a check that dies; one relaxed store
/// per case, so a passing run does not pay for it.
using CaseBeacon = std::atomic<std::uint32_t>;

/// One of `count` parts of a check's cases: those whose number modulo `count`
/// is `index`. Every case is still drawn, so each keeps its number and values
/// whichever shard walks it. The default, 0/1, is every case.
struct Shard {
  std::uint32_t index = 0;
  std::uint32_t count = 1;  ///< at least 1, above `index`

  friend constexpr bool operator==(const Shard&, const Shard&) = default;
};

/// True when `shard` walks case `number`.
[[nodiscard]] constexpr bool walks(Shard shard, std::uint32_t number) {
  return number % shard.count == shard.index;
}

/// How many of the cases numbered below `cases` `shard` walks.
[[nodiscard]] constexpr std::uint32_t cases_in_shard(std::uint32_t cases, Shard shard) {
  // Written so that no step passes 2^32 - 1.
  return cases <= shard.index ? 0 : (cases - shard.index - 1) / shard.count + 1;
}

/// How a check's seeded cases are to run. The default is a plain run: every
/// case once, nothing shrunk, no beacon.
struct CaseSettings {
  /// Walk only this case; the cases before it are drawn, so it gets the values
  /// it gets in a full run, but not walked.
  std::optional<std::uint32_t> only_case;
  /// The check runs this many times its own number of cases, the generator
  /// carrying on past the default ones.
  std::uint32_t soak = 1;
  /// How long a failing case may be searched for a smaller failing variant;
  /// zero searches for none.
  std::chrono::nanoseconds shrink_budget{0};
  /// Told the number of each case before it is drawn; none when null.
  CaseBeacon* beacon = nullptr;
  /// Walk only this shard's cases.
  Shard shard{};
  /// Instead of `count` × `soak` cases, draw cases until this long after the
  /// loop started, the generator carrying on past the default ones; the loop
  /// stops between two cases.
  std::optional<std::chrono::nanoseconds> soak_for{};

  friend bool operator==(const CaseSettings&, const CaseSettings&) = default;
};

/// What a check's seeded cases did under their settings.
struct CasesExamined {
  /// The cases the check has under the settings: its count times `soak`; under
  /// `soak_for`, the cases drawn before the time ran out.
  std::uint32_t available = 0;
  /// The cases walked (one for a replay, the shard's own in a shard), not
  /// counting the variants tried while shrinking.
  std::uint32_t walked = 0;
  /// The number of the case that failed, when one did.
  std::optional<std::uint32_t> failed{};

  friend constexpr bool operator==(const CasesExamined&, const CasesExamined&) = default;
};

/// One call of one check: the settings its seeded cases follow, and what they
/// did. The caller (the harness, a test, a benchmark) makes it and hands it to
/// the check, which hands it to `run_seeded_cases`; nothing else carries
/// settings, so two runs never see each other's. A default run is a plain one.
struct CaseRun {
  CaseSettings settings{};
  /// What the check's last case loop did; none while no loop has run, as in a
  /// check without seeded cases.
  std::optional<CasesExamined> examined{};
};

}  // namespace vexa_testkit
