/*
 * Checks how a run's soak budget is divided among its checks, in two ways. The first test calls
 * soak_share directly with single moments of a run. The second plays whole runs through
 * check_settings on a simulated clock: shares_of_a_run gives each check to the worker that is free
 * first and moves that worker's time on by the share. Nothing waits for real time, so the results
 * are exact.
 */
#include "ledger/case_settings.hpp"

#include <catch2/catch.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace vexa_harness {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

TEST_CASE("a check's share of a run's soak budget leaves time for the checks still to come") {
  struct Row {
    const char* what;
    nanoseconds left;
    // Includes the check that is about to start, so the first of seven has 7 here and the last has
    // 1.
    std::uint32_t checks_left;
    std::uint32_t checks;
    std::uint32_t workers;
    nanoseconds share;
  };
  // The shares follow from rounds: checks / workers rounded up, less the full rounds already
  // started. The third of four on three workers has 2 - 2 / 3 = 2 rounds ahead, so 4 s gives 2 s.
  // Rounding up the 2 checks left over 3 workers would give one round and hand it all 4 s, leaving
  // nothing for the fourth. Uneven shares are cut to whole nanoseconds.
  const Row rows[] = {
      {"the last check takes what is left", seconds(2), 1, 1, 1, seconds(2)},
      {"one after another: a third each", seconds(3), 3, 3, 1, seconds(1)},
      {"three on two workers, the first to start: two rounds", seconds(4), 3, 3, 2, seconds(2)},
      {"the second, beside the first: two rounds still", seconds(4), 2, 3, 2, seconds(2)},
      {"the third, once the first ended: what is left", seconds(2), 1, 3, 2, seconds(2)},
      {"two on two workers: side by side, all of it", seconds(2), 2, 2, 2, seconds(2)},
      {"the second of two on two workers", seconds(2), 1, 2, 2, seconds(2)},
      {"fewer checks than workers", seconds(2), 1, 1, 2, seconds(2)},
      {"seven on three workers, the first: three rounds", seconds(10), 7, 7, 3,
       nanoseconds(3333333333)},
      {"the third of seven, beside two others: three rounds", seconds(10), 5, 7, 3,
       nanoseconds(3333333333)},
      {"the fourth of seven, beside two others: two rounds", seconds(6), 4, 7, 3, seconds(3)},
      {"four on three workers, the third to start: two rounds", seconds(4), 2, 4, 3, seconds(2)},
      {"six on three workers, the fourth: the last round", seconds(3), 3, 6, 3, seconds(3)},
      {"nothing left", seconds(0), 3, 3, 2, seconds(0)},
      {"past the end: nothing, never below", seconds(-1), 3, 3, 2, seconds(0)},
      {"no worker named: one", seconds(4), 2, 2, 0, seconds(2)},
  };
  for (const Row& row : rows) {
    CAPTURE(row.what, row.left.count(), row.checks_left, row.checks, row.workers);
    CHECK(soak_share(row.left, row.checks_left, row.checks, row.workers) == row.share);
  }
}

// A run in which every check runs exactly its share: each worker, when its
// check ends, starts the next unstarted one with the settings the worker
// asks for. Returns each check's share, in run order.
std::vector<nanoseconds> shares_of_a_run(std::uint32_t checks, std::uint32_t workers,
                                         nanoseconds budget) {
  // Null entries are enough, as the table only supplies the number of checks.
  const std::vector<const vexa_testkit::Registration*> table(checks, nullptr);
  RunPlan plan;
  plan.checks = table;
  plan.workers = workers;
  plan.settings.soak_for = std::chrono::duration_cast<seconds>(budget);
  const Clock::time_point start{};
  // When each worker is next free; all are at the start.
  std::vector<Clock::time_point> free_at(workers, start);
  std::vector<nanoseconds> shares;
  for (std::uint32_t check = 0; check < checks; ++check) {
    // Among equally free workers the first is taken. There has to be at least one worker, or this
    // would point past the end.
    const auto worker = std::ranges::min_element(free_at);
    // The worker's own free time stands in for the current time, and checks - check still counts
    // the check being started.
    const vexa_testkit::CaseSettings settings =
        check_settings(plan, start, *worker, checks - check, workers, nullptr);
    // None would be no share at all, which no row expects.
    const nanoseconds share = settings.soak_for.value_or(nanoseconds::zero());
    shares.push_back(share);
    *worker += share;
  }
  return shares;
}

TEST_CASE("every check of a soak budget run gets the budget divided by its workers' rounds") {
  // Seconds that every number of rounds below divides.
  const seconds budget(3600);
  struct Row {
    std::uint32_t checks;
    std::uint32_t workers;
    std::uint32_t rounds;
  };
  // Five checks on two workers start at 0, 0, 1200, 1200 and 2400 s. What is left, 3600, 3600,
  // 2400, 2400 and 1200 s, over 3, 3, 2, 2 and 1 rounds is 1200 s each time.
  const Row rows[] = {{1, 1, 1}, {3, 1, 3}, {2, 2, 1}, {3, 2, 2}, {5, 2, 3},
                      {4, 3, 2}, {7, 3, 3}, {6, 3, 2}, {3, 4, 1}};
  for (const Row& row : rows) {
    CAPTURE(row.checks, row.workers);
    const std::vector<nanoseconds> shares = shares_of_a_run(row.checks, row.workers, budget);
    CHECK(shares == std::vector<nanoseconds>(row.checks, budget / row.rounds));
  }
}

}  // namespace
}  // namespace vexa_harness
