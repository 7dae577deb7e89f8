// What a run of checks is asked to do, whichever executor runs them: in worker
// processes or in the harness's own.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "vexa_testkit/registration.hpp"
#include "vexa_testkit/seeded_cases.hpp"

namespace vexa_harness {

struct RunPlan {
  /// The run's checks, in run order.
  std::span<const vexa_testkit::Registration* const> checks;
  /// Every check's; `soak_for`, when set, is the whole run's budget, which
  /// each check gets its share of as it starts (`check_settings`).
  vexa_testkit::CaseSettings settings;
  /// At most this many workers at once (at least one).
  std::uint32_t workers = 1;
  /// Per check; nothing: no limit.
  std::optional<std::chrono::seconds> time_limit;
  /// No check starts once this many have failed.
  std::optional<std::uint32_t> abort_after;
};

}  // namespace vexa_harness
