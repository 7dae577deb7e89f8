// The seeded pseudo-random generator from which every check draws its cases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include <pcg_random.hpp>

#include "vexa_testkit/assert.hpp"

namespace vexa_testkit {

/// The float in [0, 1) that one 64-bit engine output stands for: its 24 top
/// bits scaled by 2^-24, so every result is an exact float, 0 can occur and the
/// largest output gives 1 - 2^-24, never 1. Converting all 64 bits would round
/// the top outputs up to 1.
[[nodiscard]] constexpr float unit_float_from_bits(std::uint64_t bits) {
  return static_cast<float>(bits >> 40) * 0x1p-24f;
}

/// A PCG64 stream with our own range, float and shuffle algorithms on top:
/// std's distributions differ between standard libraries, and a check must
/// draw the same cases on every machine. Bounded draws use PCG's unbiased
/// rejection (`bounded_rand`), never a plain modulo.
///
/// One generator per check, never copied or reseeded: a copy would replay draws.
class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  Random(const Random&) = delete;
  Random& operator=(const Random&) = delete;

  /// Uniform in `low <= x < high`; the range must not be empty.
  [[nodiscard]] std::uint32_t uniform_u32(std::uint32_t low, std::uint32_t high) {
    assert_that(low < high, "low < high");
    return static_cast<std::uint32_t>(low + below(std::uint64_t{high} - low));
  }

  /// Uniform in `low <= x <= high`; the range must not be empty.
  [[nodiscard]] std::uint32_t uniform_u32_inclusive(std::uint32_t low, std::uint32_t high) {
    assert_that(low <= high, "low <= high");
    return static_cast<std::uint32_t>(low + below(std::uint64_t{high} - low + 1));
  }

  /// Uniform host size in `low <= x <= high`; the range must not be empty.
  [[nodiscard]] std::size_t uniform_size_inclusive(std::size_t low, std::size_t high) {
    assert_that(low <= high, "low <= high");
    const std::uint64_t span = std::uint64_t{high} - low;
    // The whole 64-bit range has no bound to reject against: every draw is fair.
    if (span == std::numeric_limits<std::uint64_t>::max()) return engine_();
    return static_cast<std::size_t>(low + below(span + 1));
  }

  /// True or false, each with probability one half.
  [[nodiscard]] bool boolean() { return (engine_() >> 63) != 0; }

  /// Uniform in [0, 1): 0 can occur and 1 never does (`unit_float_from_bits`).
  [[nodiscard]] float unit_float() { return unit_float_from_bits(engine_()); }

  /// Reorders `items` in place, every order equally likely (Fisher–Yates).
  void shuffle(std::span<std::uint32_t> items) {
    pcg_extras::shuffle(items.begin(), items.end(), engine_);
  }

  /// Moves past `count` draws of `unit_float` without making them, in time
  /// logarithmic in `count`: how a case that is not walked keeps the cases
  /// after it where they are, for less than drawing it.
  void skip_unit_floats(std::uint64_t count) { engine_.discard(count); }

  /// Moves past the draws `shuffle` makes for `count` items, moving nothing.
  void skip_shuffle(std::size_t count) {
    // pcg_extras::shuffle draws once per bound from `count` down to 2, drawing
    // again while the output is below 2^64 mod bound. That threshold is below
    // the bound, so it is only worked out, with its division, for the rare
    // output that is below the bound too.
    for (std::uint64_t bound = count; bound > 1; --bound) {
      for (;;) {
        const std::uint64_t output = engine_();
        if (output >= bound || output >= (0 - bound) % bound) break;
      }
    }
  }

 private:
  /// Uniform in [0, bound); bound > 0.
  std::uint64_t below(std::uint64_t bound) { return engine_(bound); }

  pcg64 engine_;
};

}  // namespace vexa_testkit
