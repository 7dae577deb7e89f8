#include <catch2/catch.hpp>

#include <cstddef>
#include <cstdint>
#include <latch>
#include <optional>
#include <thread>
#include <vector>

#include "check_board.hpp"

using vexa_harness::CheckBoard;

TEST_CASE("every check is claimed by exactly one of the workers claiming at once",
          "[check_board]") {
  // Workers claim from the first check on, so all of them race for the same
  // slot at every step: a claim that is not one atomic step hands a check to
  // two of them within a few rounds.
  constexpr std::size_t checks = 2000;
  constexpr std::uint32_t workers = 4;
  for (int round = 0; round < 50; ++round) {
    CAPTURE(round);
    auto board = CheckBoard::create(checks);
    REQUIRE(board.has_value());
    std::vector<std::vector<std::uint32_t>> claimed(workers);
    std::latch start(workers);
    std::vector<std::jthread> threads;
    for (std::uint32_t worker = 1; worker <= workers; ++worker) {
      threads.emplace_back([&, worker] {
        start.arrive_and_wait();
        while (const std::optional<std::uint32_t> check = board->claim(worker)) {
          claimed[worker - 1].push_back(*check);
        }
      });
    }
    threads.clear();  // joins

    std::vector<std::uint32_t> claims(checks, 0);
    for (std::uint32_t worker = 1; worker <= workers; ++worker) {
      for (const std::uint32_t check : claimed[worker - 1]) {
        ++claims[check];
        CHECK(board->owner(check) == worker);
      }
    }
    for (std::size_t check = 0; check < checks; ++check) {
      CAPTURE(check);
      REQUIRE(claims[check] == 1);
    }
  }
}

TEST_CASE("a stopped board hands out no check", "[check_board]") {
  auto board = CheckBoard::create(3);
  REQUIRE(board.has_value());
  CHECK(board->claim(1) == std::optional<std::uint32_t>{0});
  board->stop();
  CHECK(board->stopped());
  CHECK_FALSE(board->claim(2).has_value());
  CHECK(board->owner(1) == 0);
}
