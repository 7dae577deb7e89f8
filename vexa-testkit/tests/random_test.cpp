/*
 * Tests Random from three sides: reproducibility, ranges and fairness. Some tests compare
 * generators that share a seed or pin exact sequences, so they depend on the number and order of
 * draws made before each comparison. The statistical ones use fixed seeds too, so they give the
 * same result on every run and their tolerances cannot fail by chance from one run to the next.
 */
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
  // This seed is one more than the other two, so even neighbouring seeds must give different
  // draws.
  Random other(0x6C6F676963616C60);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    const std::uint32_t a = first.uniform_u32(0, 1000000);
    CHECK(a == second.uniform_u32(0, 1000000));
    // One difference is enough; once it is seen, the short circuit stops drawing from `other`.
    differs = differs || a != other.uniform_u32(0, 1000000);
  }
  CHECK(differs);
  std::array<std::uint32_t, 16> shuffled_first{};
  std::iota(shuffled_first.begin(), shuffled_first.end(), 0u);
  auto shuffled_second = shuffled_first;
  // Both generators have made the same 100 draws by now. From here on, each operation must be made
  // on both, in the same order, to keep them level.
  first.shuffle(shuffled_first);
  second.shuffle(shuffled_second);
  CHECK(shuffled_first == shuffled_second);
  CHECK(first.unit_float() == second.unit_float());
  CHECK(first.boolean() == second.boolean());
}

TEST_CASE("every operation draws the values pinned for its seed", "[random]") {
  // Written down once from PCG64 and our range, float and shuffle algorithms:
  // a change to any of them, or to the engine's version, changes every check's
  // cases, and must be a decision rather than an accident.
  constexpr std::uint64_t seed = 42;
  constexpr auto u32_max = std::numeric_limits<std::uint32_t>::max();
  constexpr auto size_max = std::numeric_limits<std::size_t>::max();
  const auto draws = [](auto draw, std::size_t count) {
    // Each list starts from a fresh generator, so a pinned sequence does not depend on the ones
    // before it.
    Random random(seed);
    std::vector<decltype(draw(random))> values;
    values.reserve(count);
    for (std::size_t i = 0; i < count; ++i) values.push_back(draw(random));
    return values;
  };
  // 65 lies outside this range, as uniform_u32 leaves out its upper bound; the inclusive forms
  // below can return theirs.
  CHECK(draws([](Random& r) { return r.uniform_u32(1, 65); }, 8) ==
        std::vector<std::uint32_t>{27, 6, 1, 37, 6, 56, 46, 44});
  CHECK(draws([](Random& r) { return r.uniform_u32_inclusive(1, 16); }, 8) ==
        std::vector<std::uint32_t>{11, 6, 1, 5, 6, 8, 14, 12});
  CHECK(draws([](Random& r) { return r.uniform_u32_inclusive(0, u32_max); }, 4) ==
        std::vector<std::uint32_t>{2146791514, 1322300741, 229722240, 1279072356});
  CHECK(draws([](Random& r) { return r.uniform_size_inclusive(1, 128); }, 8) ==
        std::vector<std::size_t>{91, 70, 1, 101, 70, 120, 46, 44});
  CHECK(draws([](Random& r) { return r.uniform_size_inclusive(0, size_max); }, 4) ==
        std::vector<std::size_t>{2915081201720324186u, 13533757442135995717u, 13172715927431628928u,
                                 13789878565430171748u});
  CHECK(draws([](Random& r) { return r.boolean(); }, 16) ==
        std::vector<bool>{false, true, true, true, false, true, false, true, true, false, false,
                          true, false, false, true, false});
  // Hexadecimal literals state the floats exactly, so plain equality is the right comparison.
  CHECK(draws([](Random& r) { return r.unit_float(); }, 6) ==
        std::vector<float>{0x1.43a39p-3f, 0x1.77a32p-1f, 0x1.6d9dc6p-1f, 0x1.7ebefap-1f,
                           0x1.cd3bb4p-2f, 0x1.4b6d6ap-1f});
  Random random(seed);
  std::array<std::uint32_t, 10> items{};
  std::iota(items.begin(), items.end(), 0u);
  random.shuffle(items);
  CHECK(items == std::array<std::uint32_t, 10>{3, 7, 2, 4, 9, 8, 5, 0, 1, 6});
}

TEST_CASE("skipping draws leaves the generator where making them does", "[random]") {
  // The next outputs after the skip, compared by their bits.
  const auto next_draws = [](Random& random) {
    // The generator is taken by reference, so these four draws advance it.
    std::array<std::uint32_t, 4> next{};
    for (std::uint32_t& value : next) value = random.uniform_u32_inclusive(0, 0xFFFFFFFF);
    return next;
  };
  for (const std::uint64_t seed :
       {std::uint64_t{1}, std::uint64_t{42}, std::uint64_t{0xFEEDFACE}}) {
    // The counts include 0 and 1, the smallest shuffles, where a skip could easily consume one
    // draw too many.
    for (const std::size_t count : std::to_array<std::size_t>({0, 1, 2, 3, 16, 127, 128, 1000})) {
      CAPTURE(seed, count);
      Random drawn(seed);
      Random skipped(seed);
      // The elements are all 0, since only the state left in the generator is compared and not
      // their order.
      std::vector<std::uint32_t> items(count);
      drawn.shuffle(items);
      skipped.skip_shuffle(count);
      CHECK(next_draws(drawn) == next_draws(skipped));

      // Both generators made the same four draws in the comparison above, so they are still level
      // when the floats begin.
      for (std::size_t i = 0; i < count; ++i) static_cast<void>(drawn.unit_float());
      skipped.skip_unit_floats(count);
      CHECK(next_draws(drawn) == next_draws(skipped));
    }
  }
}

TEST_CASE("an engine output becomes a float below 1 at the top and 0 at the bottom", "[random]") {
  using vexa_testkit::unit_float_from_bits;
  constexpr auto largest = std::numeric_limits<std::uint64_t>::max();
  // The 24 bits kept are all ones: (2^24 - 1) × 2^-24 is 1 - 2^-24, the largest float below 1,
  // with no rounding up to 1.
  STATIC_REQUIRE(unit_float_from_bits(largest) == 1.0f - 0x1p-24f);
  STATIC_REQUIRE(unit_float_from_bits(0) == 0.0f);
  // The 40 low bits are dropped; the lowest bit kept is worth 2^-24.
  STATIC_REQUIRE(unit_float_from_bits((std::uint64_t{1} << 40) - 1) == 0.0f);
  STATIC_REQUIRE(unit_float_from_bits(std::uint64_t{1} << 40) == 0x1p-24f);
  // Only the top bit is set: 2^23 of the kept units, each worth 2^-24, make one half.
  STATIC_REQUIRE(unit_float_from_bits(std::uint64_t{1} << 63) == 0.5f);
}

TEST_CASE("bounded draws reach both ends of their range and never leave it", "[random]") {
  Random random(1);
  std::map<std::uint64_t, int> half_open, inclusive, sizes;
  // With 128 sizes, 2000 draws give each about 15 on average, enough to expect every one to turn
  // up.
  for (int i = 0; i < 2000; ++i) {
    ++half_open[random.uniform_u32(1, 9)];
    ++inclusive[random.uniform_u32_inclusive(1, 16)];
    ++sizes[random.uniform_size_inclusive(1, 128)];
  }
  // The range from 1 up to but not including 9 holds 8 values. The map is sorted, so its first and
  // last keys are the smallest and largest values drawn.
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
    // A width computed as high - low + 1 would wrap to 0 for this range. A draw from the upper
    // half shows that the range has not collapsed.
    high = high || random.uniform_u32_inclusive(0, u32_max) > u32_max / 2;
    (void)random.uniform_size_inclusive(0, size_max);
  }
  CHECK(high);
  // Leaving out the upper bound leaves a single value here, as the equal inclusive bounds do in
  // the next check.
  CHECK(random.uniform_u32(u32_max - 1, u32_max) == u32_max - 1);
  CHECK(random.uniform_size_inclusive(size_max, size_max) == size_max);
}

TEST_CASE("an empty range stops the check", "[random]") {
  Random random(3);
  CHECK_THROWS_AS(random.uniform_u32(5, 5), vexa_testkit::Fault);
  // Equal bounds are a range of one value in the inclusive form, so it is empty only when the
  // lower bound is above the upper.
  CHECK_THROWS_AS(random.uniform_u32_inclusive(6, 5), vexa_testkit::Fault);
}

TEST_CASE("unit floats lie from 0 up to but not including 1 and fill that evenly", "[random]") {
  Random random(4);
  std::array<int, 10> deciles{};
  float lowest = 1.0f;
  for (int i = 0; i < 100000; ++i) {
    const float value = random.unit_float();
    // REQUIRE ends the test before a value outside the range could index past `deciles`.
    REQUIRE(value >= 0.0f);
    REQUIRE(value < 1.0f);
    lowest = std::min(lowest, value);
    // Even the largest value, 1 - 2^-24, gives a product that rounds to just below 10, so the
    // index is at most 9.
    ++deciles[static_cast<std::size_t>(value * 10.0f)];
  }
  CHECK(lowest < 1e-4f);
  // Each tenth expects 10000 of the 100000 draws with a standard deviation of about 95, so the
  // margin of 500 is over five deviations.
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
  // An order that never came up has no entry and would add nothing to the sum below, so all six
  // must be present first.
  REQUIRE(orders.size() == 6);
  double chi_square = 0.0;
  for (const auto& [order, count] : orders) {
    // Each of the 6 orders is expected 10000 times; a count of 10100 would add 100 × 100 / 10000,
    // which is 1.
    const double expected = shuffles / 6.0;
    chi_square += (count - expected) * (count - expected) / expected;
  }
  CHECK(chi_square < 20.52);

  int heads = 0;
  for (int i = 0; i < 10000; ++i) heads += random.boolean() ? 1 : 0;
  // A fair coin gives 5000 heads with a standard deviation of 50, so the margin is four
  // deviations.
  CHECK((heads > 4800 && heads < 5200));
}
