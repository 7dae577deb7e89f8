#include "session/run_planning.hpp"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "ledger/time_limit.hpp"

namespace vexa_harness {
namespace {

// About a second: long enough to shrink any case of our checks to its
// smallest, short enough that a failing run is not noticeably slower.
constexpr std::chrono::seconds default_shrink_budget{1};

std::uint32_t available_cpus() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (::sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 1;
  return static_cast<std::uint32_t>(std::max(1, CPU_COUNT(&cpus)));
}

}  // namespace

RunPlan plan_of(const RunOptions& options,
                std::span<const vexa_testkit::Registration* const> checks) {
  const std::uint32_t soak = options.soak.value_or(1);
  // A run of the default cases lasts milliseconds, and a second worker costs
  // it more than it saves: its fork, the pages it copies, a CPU the first
  // worker and the harness compete for. A soak runs long enough for one worker
  // per CPU to pay.
  const bool soaks = soak > 1 || options.soak_for;
  const std::uint32_t workers = std::clamp<std::uint32_t>(
      options.jobs.value_or(soaks ? available_cpus() : 1), 1,
      static_cast<std::uint32_t>(std::max<std::size_t>(checks.size(), 1)));
  return RunPlan{.checks = checks,
                 .settings = {.only_case = options.only_case,
                              .soak = soak,
                              .shrink_budget = options.no_shrink ? std::chrono::nanoseconds::zero()
                                                                 : default_shrink_budget,
                              .beacon = nullptr,
                              .shard = options.shard.value_or(vexa_testkit::Shard{}),
                              .soak_for = options.soak_for},
                 .workers = workers,
                 .time_limit = check_time_limit(soak, options.soak_for, options.timeout_seconds),
                 .abort_after = options.abort_after};
}

}  // namespace vexa_harness
