#include "ledger/case_settings.hpp"

#include <catch2/catch.hpp>

#include <chrono>
#include <cstdint>

namespace vexa_harness {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

TEST_CASE("a check's share of a run's soak budget leaves time for the checks still to come") {
  struct Row {
    nanoseconds left;
    std::uint32_t checks_left;
    std::uint32_t workers;
    nanoseconds share;
  };
  const Row rows[] = {
      {seconds(2), 1, 1, seconds(2)},                // the last check takes what is left
      {seconds(3), 3, 1, seconds(1)},                // one after another: a third each
      {seconds(2), 3, 2, seconds(1)},                // two workers, three checks: two rounds
      {seconds(2), 2, 2, seconds(2)},                // one round: side by side, all of it
      {seconds(2), 1, 2, seconds(2)},                // fewer checks than workers
      {seconds(10), 7, 3, nanoseconds(3333333333)},  // 7 checks on 3 workers: 3 rounds
      {seconds(0), 3, 2, seconds(0)},                // nothing left
      {seconds(-1), 3, 2, seconds(0)},               // past the end: nothing, never below
      {seconds(4), 2, 0, seconds(2)},                // no worker named: one
  };
  for (const Row& row : rows) {
    CAPTURE(row.left.count(), row.checks_left, row.workers);
    CHECK(soak_share(row.left, row.checks_left, row.workers) == row.share);
  }
}

}  // namespace
}  // namespace vexa_harness
