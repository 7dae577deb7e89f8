// For tests of a check's shrinker: every variant the greedy search proposes on
// its way down from a failing case, and the smallest it settles on.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "vexa_testkit/error.hpp"
#include "vexa_testkit/seeded_cases.hpp"

namespace vexa_trivial_test::testing {

/// One variant the search proposed, with the case it was proposed from.
template <typename Case>
struct Proposal {
  Case from;
  Case variant;
};

/// What the search did from one failing case.
template <typename Case>
struct ShrinkTrail {
  std::vector<Proposal<Case>> proposals;
  Case smallest;
};

/// The search the harness runs from `failing`, with `smaller` proposing the
/// variants and a walk that fails, always with the same error, exactly where
/// `fails` says. `failing` must fail.
template <typename Case, typename Smaller>
[[nodiscard]] ShrinkTrail<Case> shrink_trail(const Case& failing, const Smaller& smaller,
                                             const std::function<bool(const Case&)>& fails) {
  const vexa_testkit::CaseWalk<Case> walk = [&](const Case& walked) -> vexa_testkit::Result<void> {
    if (fails(walked)) return std::unexpected(vexa_testkit::Error("planted failure"));
    return {};
  };
  ShrinkTrail<Case> trail{.proposals = {}, .smallest = failing};
  auto recording = [&](const Case& from) {
    std::vector<Case> variants = smaller(from);
    for (const Case& variant : variants) trail.proposals.push_back({from, variant});
    return variants;
  };
  const std::optional<vexa_testkit::detail::FailureSignature> signature =
      vexa_testkit::detail::failure_of(walk, failing);
  if (!signature) return trail;
  // A budget no table of small cases comes near: the search ends where no
  // variant fails, as in a harness run that has time to spare.
  trail.smallest = vexa_testkit::detail::smallest_failing(failing, *signature, walk, recording,
                                                          std::chrono::seconds{30});
  return trail;
}

}  // namespace vexa_trivial_test::testing
