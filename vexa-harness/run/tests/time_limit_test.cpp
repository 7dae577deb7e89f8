/*
 * Checks the limit that check_time_limit derives from the soak factor, the soak budget and a given
 * timeout. Each row of one table holds the three inputs and the expected limit, where an empty
 * optional means no limit. The rows go up to the largest 32-bit values, so a product or sum
 * computed in 32 bits would show up as a wrong limit.
 */
#include <catch2/catch.hpp>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "ledger/time_limit.hpp"

using namespace vexa_harness;
using namespace std::chrono_literals;

TEST_CASE("a check's time limit: 60 s times the soak factor, 60 s plus a time budget, or --timeout",
          "[time_limit]") {
  constexpr std::uint32_t most = std::numeric_limits<std::uint32_t>::max();
  struct Case {
    std::uint32_t soak;
    std::optional<std::chrono::seconds> soak_for;
    std::optional<std::uint32_t> timeout_seconds;
    std::optional<std::chrono::seconds> limit;  // nothing: no limit
  };
  // Expected values at the extremes are computed from a 64-bit 60, since 60 * 4294967295 =
  // 257698037700 does not fit in 32 bits.
  const Case cases[] = {
      {1, std::nullopt, std::nullopt, 60s},
      {2, std::nullopt, std::nullopt, 120s},
      {20, std::nullopt, std::nullopt, 1200s},
      // The largest soak factor the command line takes, without wrapping.
      {most, std::nullopt, std::nullopt, std::chrono::seconds(std::int64_t{60} * most)},
      // A check under a budget runs it whole, then at most one more case.
      {1, 1s, std::nullopt, 61s},
      {1, 10min, std::nullopt, 660s},
      {1, std::chrono::seconds(most), std::nullopt, std::chrono::seconds(std::int64_t{60} + most)},
      // --timeout overrides both defaults; 0 means no limit.
      {1, std::nullopt, 5, 5s},
      {20, std::nullopt, 5, 5s},
      {1, 10min, 5, 5s},
      {1, std::nullopt, most, std::chrono::seconds(most)},
      {1, std::nullopt, 0, std::nullopt},
      {20, std::nullopt, 0, std::nullopt},
      {1, 10min, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto shown = [](std::optional<std::chrono::seconds> limit) {
      return limit ? fmt::format("{} s", limit->count()) : std::string("none");
    };
    INFO(fmt::format("--soak {}, --soak-for {}, --timeout {}", c.soak, shown(c.soak_for),
                     c.timeout_seconds ? fmt::to_string(*c.timeout_seconds) : "none"));
    const std::optional<std::chrono::seconds> limit =
        check_time_limit(c.soak, c.soak_for, c.timeout_seconds);
    // Compared as text, so a failure prints readable limits; a missing limit, "none", still
    // differs from a zero one, "0 s".
    CHECK(shown(limit) == shown(c.limit));
  }
}
