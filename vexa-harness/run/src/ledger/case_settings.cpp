#include "ledger/case_settings.hpp"

#include <algorithm>

namespace vexa_harness {

std::chrono::nanoseconds soak_share(std::chrono::nanoseconds left, std::uint32_t checks_left,
                                    std::uint32_t checks, std::uint32_t workers) {
  if (left <= std::chrono::nanoseconds::zero()) return std::chrono::nanoseconds::zero();
  const std::int64_t side_by_side = std::max<std::uint32_t>(workers, 1);
  // A check's round follows from how many checks started before it. Counting
  // only the checks still to start would give the second of three checks on
  // two workers the whole budget; counting the checks the other workers still
  // run would count again a round that ends as this check starts.
  const std::int64_t started = checks > checks_left ? checks - checks_left : 0;
  const std::int64_t all_rounds = (std::int64_t{checks} + side_by_side - 1) / side_by_side;
  const std::int64_t rounds = std::max<std::int64_t>(all_rounds - started / side_by_side, 1);
  return left / rounds;
}

vexa_testkit::CaseSettings check_settings(const RunPlan& plan, Clock::time_point run_start,
                                          Clock::time_point now, std::uint32_t checks_left,
                                          std::uint32_t workers, vexa_testkit::CaseBeacon* beacon) {
  vexa_testkit::CaseSettings settings = plan.settings;
  settings.beacon = beacon;
  if (plan.settings.soak_for) {
    settings.soak_for = soak_share(run_start + *plan.settings.soak_for - now, checks_left,
                                   static_cast<std::uint32_t>(plan.checks.size()), workers);
  }
  return settings;
}

CaseProgress case_progress(const RunPlan& plan, const vexa_testkit::Registration& check,
                           std::uint32_t reached, Clock::time_point run_start,
                           Clock::time_point now) {
  const vexa_testkit::CaseSettings& settings = plan.settings;
  if (settings.only_case) return CaseProgress{.examined = 0, .total = 1, .left = std::nullopt};
  CaseProgress progress{.examined = vexa_testkit::cases_in_shard(reached, settings.shard),
                        .total = std::nullopt,
                        .left = std::nullopt};
  if (settings.soak_for) {
    // The budget is the run's: what is left of it for every check.
    progress.left =
        std::max<Clock::duration>(run_start + *settings.soak_for - now, Clock::duration::zero());
  } else {
    // Within 32 bits: the harness refuses a soak factor that is not.
    progress.total = vexa_testkit::cases_in_shard(check.case_count * settings.soak, settings.shard);
  }
  return progress;
}

}  // namespace vexa_harness
