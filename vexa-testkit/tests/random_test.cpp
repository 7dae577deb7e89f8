#include <catch2/catch.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>
#include <vector>

#include "vexa_testkit/fault.hpp"
#include "vexa_testkit/random.hpp"

using vexa_testkit::Random;

TEST_CASE("a seed fixes every draw", "[random]") {
  Random first(0x6C6F676963616C5F);
  Random second(0x6C6F676963616C5F);
  Random other(0x6C6F676963616C60);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    const std::uint32_t a = first.uniform_u32(0, 1000000);
    CHECK(a == second.uniform_u32(0, 1000000));
    differs = differs || a != other.uniform_u32(0, 1000000);
  }
  CHECK(differs);
  std::array<std::uint32_t, 16> shuffled_first{};
  std::iota(shuffled_first.begin(), shuffled_first.end(), 0u);
  auto shuffled_second = shuffled_first;
  first.shuffle(shuffled_first);
  second.shuffle(shuffled_second);
  CHECK(shuffled_first == shuffled_second);
  CHECK(first.unit_float() == second.unit_float());
  CHECK(first.boolean() == second.boolean());
}

TEST_CASE("bounded draws reach both ends of their range and never leave it", "[random]") {
  Random random(1);
  std::map<std::uint64_t, int> half_open, inclusive, sizes;
  for (int i = 0; i < 2000; ++i) {
    ++half_open[random.uniform_u32(1, 9)];
    ++inclusive[random.uniform_u32_inclusive(1, 16)];
    ++sizes[random.uniform_size_inclusive(1, 128)];
  }
  CHECK(half_open.size() == 8);
  CHECK(half_open.begin()->first == 1);
  CHECK(half_open.rbegin()->first == 8);
  CHECK(inclusive.size() == 16);
  CHECK(inclusive.begin()->first == 1);
  CHECK(inclusive.rbegin()->first == 16);
  CHECK(sizes.begin()->first == 1);
  CHECK(sizes.rbegin()->first == 128);
  CHECK(sizes.size() == 128);
}

TEST_CASE("draws over a whole integer type are allowed", "[random]") {
  Random random(2);
  constexpr auto u32_max = std::numeric_limits<std::uint32_t>::max();
  constexpr auto size_max = std::numeric_limits<std::size_t>::max();
  bool high = false;
  for (int i = 0; i < 64; ++i) {
    high = high || random.uniform_u32_inclusive(0, u32_max) > u32_max / 2;
    (void)random.uniform_size_inclusive(0, size_max);
  }
  CHECK(high);
  CHECK(random.uniform_u32(u32_max - 1, u32_max) == u32_max - 1);
  CHECK(random.uniform_size_inclusive(size_max, size_max) == size_max);
}

TEST_CASE("an empty range stops the check", "[random]") {
  Random random(3);
  CHECK_THROWS_AS(random.uniform_u32(5, 5), vexa_testkit::Fault);
  CHECK_THROWS_AS(random.uniform_u32_inclusive(6, 5), vexa_testkit::Fault);
}

TEST_CASE("unit floats lie in [0, 1) and fill it evenly", "[random]") {
  Random random(4);
  std::array<int, 10> deciles{};
  float lowest = 1.0f;
  for (int i = 0; i < 100000; ++i) {
    const float value = random.unit_float();
    REQUIRE(value >= 0.0f);
    REQUIRE(value < 1.0f);
    lowest = std::min(lowest, value);
    ++deciles[static_cast<std::size_t>(value * 10.0f)];
  }
  CHECK(lowest < 1e-4f);
  for (int count : deciles) CHECK((count > 9500 && count < 10500));
}

TEST_CASE("shuffles and fair coins are unbiased", "[random]") {
  Random random(5);
  // Every order of three elements, 60000 shuffles: chi-square with 5 degrees of
  // freedom stays below 20.52 with probability 0.999 for a fair shuffle.
  std::map<std::array<std::uint32_t, 3>, int> orders;
  constexpr int shuffles = 60000;
  for (int i = 0; i < shuffles; ++i) {
    std::array<std::uint32_t, 3> items{0, 1, 2};
    random.shuffle(items);
    ++orders[items];
  }
  REQUIRE(orders.size() == 6);
  double chi_square = 0.0;
  for (const auto& [order, count] : orders) {
    const double expected = shuffles / 6.0;
    chi_square += (count - expected) * (count - expected) / expected;
  }
  CHECK(chi_square < 20.52);

  int heads = 0;
  for (int i = 0; i < 10000; ++i) heads += random.boolean() ? 1 : 0;
  CHECK((heads > 4800 && heads < 5200));
}
