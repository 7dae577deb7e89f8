#include <catch2/catch.hpp>

#include <cstddef>
#include <cstdint>
#include <latch>
#include <optional>
#include <thread>
#include <vector>

#include "channel/check_board.hpp"

using vexa_harness::CheckBoard;

TEST_CASE("every check is claimed by exactly one of the workers claiming at once",
          "[check_board]") {
  // Workers claim from the first check on, so all of them race for the same
  // slot at every step: a claim that is not one atomic step hands a check to
  // two of them within a few rounds.
  // Each worker sits in the seat one below its id, and its seat must name
  // each check it got while it holds it, whatever the others try meanwhile.
  constexpr std::size_t checks = 2000;
  constexpr std::uint32_t workers = 4;
  for (int round = 0; round < 50; ++round) {
    CAPTURE(round);
    auto board = CheckBoard::create(checks, workers);
    REQUIRE(board.has_value());
    std::vector<std::vector<std::uint32_t>> claimed(workers);
    std::vector<std::vector<std::optional<std::uint32_t>>> held(workers);
    std::latch start(workers);
    std::vector<std::jthread> threads;
    for (std::uint32_t worker = 1; worker <= workers; ++worker) {
      threads.emplace_back([&, worker] {
        start.arrive_and_wait();
        while (const std::optional<std::uint32_t> check = board->claim(worker, worker - 1)) {
          claimed[worker - 1].push_back(*check);
          held[worker - 1].push_back(board->held(worker - 1, worker));
        }
      });
    }
    threads.clear();  // joins

    std::vector<std::uint32_t> claims(checks, 0);
    for (std::uint32_t worker = 1; worker <= workers; ++worker) {
      CAPTURE(worker);
      for (const std::uint32_t check : claimed[worker - 1]) {
        ++claims[check];
        CHECK(board->owner(check) == worker);
      }
      CHECK(held[worker - 1] == std::vector<std::optional<std::uint32_t>>(
                                    claimed[worker - 1].begin(), claimed[worker - 1].end()));
      // Its last try found every check taken: its seat names its last check,
      // or the one it tried for last, which is another's.
      const std::optional<std::uint32_t> last = board->held(worker - 1, worker);
      CHECK((!last || last == claimed[worker - 1].back()));
    }
    for (std::size_t check = 0; check < checks; ++check) {
      CAPTURE(check);
      REQUIRE(claims[check] == 1);
    }
  }
}

TEST_CASE("a stopped board hands out no check", "[check_board]") {
  auto board = CheckBoard::create(3, 2);
  REQUIRE(board.has_value());
  CHECK(board->claim(1, 0) == std::optional<std::uint32_t>{0});
  board->stop();
  CHECK(board->stopped());
  CHECK_FALSE(board->claim(2, 1).has_value());
  CHECK(board->owner(1) == 0);
}

TEST_CASE("a seat names the check its worker holds, and only to that worker", "[check_board]") {
  using Held = std::optional<std::uint32_t>;
  auto board = CheckBoard::create(3, 2);
  REQUIRE(board.has_value());
  CHECK(board->seats() == 2);
  CHECK(board->held(0, 1) == Held{});  // before its first claim

  REQUIRE(board->claim(1, 0) == Held{0});
  REQUIRE(board->claim(2, 1) == Held{1});
  CHECK(board->held(0, 1) == Held{0});
  CHECK(board->held(1, 2) == Held{1});
  // A seat answers for the worker in it, not for another, nor for its seat.
  CHECK(board->held(0, 2) == Held{});
  CHECK(board->held(1, 1) == Held{});

  // The next claim moves the seat on; a claim that finds nothing leaves it.
  REQUIRE(board->claim(1, 0) == Held{2});
  CHECK(board->held(0, 1) == Held{2});
  CHECK_FALSE(board->claim(1, 0).has_value());
  CHECK(board->held(0, 1) == Held{2});

  // Released, the check is nobody's until a new worker in the seat claims it.
  board->release(2);
  CHECK(board->held(0, 1) == Held{});
  REQUIRE(board->claim(3, 0) == Held{2});
  CHECK(board->held(0, 3) == Held{2});
  CHECK(board->held(0, 1) == Held{});
}
