// The loop every randomized check runs: its cases drawn one after another from
// one seeded generator, each walked and named when it fails.
#pragma once

#include <cstdint>
#include <functional>

#include "vexa_testkit/case_context.hpp"
#include "vexa_testkit/error.hpp"
#include "vexa_testkit/random.hpp"

namespace vexa_trivial_test {

/// What a check does with one drawn case: the check's own walk, or a test's
/// wrapper around it that records what was drawn.
template <typename Case>
using CaseWalk = std::function<vexa_testkit::Result<void>(const Case&)>;

/// The observer of a walk that ignores what it is told: every walk's default,
/// inlined away, so reporting what a walk compared costs the check nothing.
struct Unobserved {
  constexpr void operator()(const auto&...) const noexcept {}
};

/// Creates one generator from `seed`, then `count` times draws a case with
/// `draw(random)` and hands it to `walk`. A case that returns an error or
/// stops on a fault is named by `describe(number, case)`, its number counted
/// from 0; an error ends the run and is returned.
template <typename Case, typename Draw, typename Describe>
[[nodiscard]] vexa_testkit::Result<void> run_seeded_cases(std::uint64_t seed, std::uint32_t count,
                                                          Draw draw, Describe describe,
                                                          const CaseWalk<Case>& walk) {
  vexa_testkit::Random random(seed);
  for (std::uint32_t number = 0; number < count; ++number) {
    const Case drawn = draw(random);
    auto walked = vexa_testkit::run_case([&] { return describe(number, drawn); },
                                         [&] { return walk(drawn); });
    if (!walked) return walked;
  }
  return {};
}

}  // namespace vexa_trivial_test
