// The loop every randomized check runs: its cases drawn one after another from
// one seeded generator, each walked and named when it fails, as the check's
// `CaseRun` asks (case_run.hpp): every case, one case replayed, more cases by
// count or for a time, one shard of them, a failure shrunk.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "vexa_testkit/case_context.hpp"
#include "vexa_testkit/case_run.hpp"
#include "vexa_testkit/checked.hpp"
#include "vexa_testkit/error.hpp"
#include "vexa_testkit/fault.hpp"
#include "vexa_testkit/random.hpp"

namespace vexa_testkit {

/// What a check does with one drawn case: the check's own walk, or a test's
/// wrapper around it that records what was drawn.
template <typename Case>
using CaseWalk = std::function<Result<void>(const Case&)>;

/// The observer of a walk that ignores what it is told: every walk's default,
/// inlined away, so reporting what a walk compared costs the check nothing.
struct Unobserved {
  constexpr void operator()(const auto&...) const noexcept {}
};

/// How a check draws a case, and a cheaper way past one it does not walk (in
/// another shard, or before the one case replayed): `skip(random)` must leave
/// `random` where `draw(random)` does.
template <typename Draw, typename Skip>
struct SkippableDraw {
  Draw draw;
  Skip skip;

  [[nodiscard]] auto operator()(Random& random) const { return draw(random); }
};

namespace detail {

/// How a walk failed, for telling whether a smaller variant fails the same way:
/// the same assertion or fault (the first line of its message and its source
/// position), or an error with the same message.
struct FailureSignature {
  enum class Kind : std::uint8_t { Fault, Error, Other };
  Kind kind = Kind::Other;
  std::string message;
  std::string file;
  std::uint32_t line = 0;

  friend bool operator==(const FailureSignature&, const FailureSignature&) = default;
};

[[nodiscard]] FailureSignature signature_of(const Fault& fault);
[[nodiscard]] FailureSignature signature_of(const Error& error);

/// The report's line for the smallest failing variant, whose case line is
/// `variant_line`: "smallest failing variant: rows 2, columns 16", the
/// "case N: " that names the original case taken off.
[[nodiscard]] std::string smallest_variant_line(std::uint32_t number,
                                                std::string_view variant_line);

/// How `walk` fails on `variant`; nothing when it passes. Any exception other
/// than a `Fault` counts as a failure of its own kind, never the same.
template <typename Case>
[[nodiscard]] std::optional<FailureSignature> failure_of(const CaseWalk<Case>& walk,
                                                         const Case& variant) {
  try {
    const Result<void> walked = walk(variant);
    if (walked) return std::nullopt;
    return signature_of(walked.error());
  } catch (const Fault& fault) {
    return signature_of(fault);
  } catch (const std::exception&) {
    return FailureSignature{};
  }
}

/// The steps of a search nobody watches: one in this process.
struct UnwatchedSteps {
  void trying(std::uint32_t /*candidate*/) const {}
  void taken(std::uint32_t /*candidate*/) const {}
};

/// Greedy search from `start`: takes the first of `smaller(current)` that
/// fails as `signature` says and starts again from it, until no candidate
/// fails so or `deadline` has passed. Tells `steps` of each candidate it tries
/// and takes, by its place among `smaller`'s; passes over the candidates of
/// `start` at the places `passed_over` names. Returns the last variant that
/// failed.
template <typename Case, typename Smaller, typename Steps>
[[nodiscard]] Case greedy_search(Case start, std::span<const std::uint32_t> passed_over,
                                 const FailureSignature& signature, const CaseWalk<Case>& walk,
                                 Smaller& smaller, std::chrono::steady_clock::time_point deadline,
                                 const Steps& steps) {
  Case current = std::move(start);
  bool from_start = true;
  for (bool shrunk = true; shrunk;) {
    shrunk = false;
    std::vector<Case> candidates = smaller(std::as_const(current));
    for (std::uint32_t at = 0; at < candidates.size(); ++at) {
      if (from_start && std::ranges::find(passed_over, at) != passed_over.end()) continue;
      if (std::chrono::steady_clock::now() >= deadline) return current;
      steps.trying(at);
      if (failure_of(walk, std::as_const(candidates[at])) == signature) {
        steps.taken(at);
        current = std::move(candidates[at]);
        from_start = false;
        shrunk = true;
        break;
      }
    }
  }
  return current;
}

/// The greedy search from `failing` in this process, for `budget`: every
/// variant is walked here.
template <typename Case, typename Smaller>
[[nodiscard]] Case smallest_failing(const Case& failing, const FailureSignature& signature,
                                    const CaseWalk<Case>& walk, Smaller& smaller,
                                    std::chrono::nanoseconds budget) {
  return greedy_search(failing, {}, signature, walk, smaller,
                       std::chrono::steady_clock::now() + budget, UnwatchedSteps{});
}

/// What a search run in a child process said before it ended: the candidate
/// it took at each step (by its place among `smaller`'s), and the one it was
/// trying when it ended, if it ended in one.
struct SearchTrace {
  std::vector<std::uint32_t> taken;
  std::optional<std::uint32_t> trying;
  /// It reached its end: no candidate failed the same way, or time ran out.
  bool finished = false;
};

/// Tells the parent of a search in a child process each step it makes.
class SearchSteps {
 public:
  explicit SearchSteps(int fd) : fd_(fd) {}
  void trying(std::uint32_t candidate) const;
  void taken(std::uint32_t candidate) const;
  void finished() const;

 private:
  int fd_;
};

/// Runs `search` in a child process of its own, whose output goes nowhere,
/// and returns what it said of its steps before it ended (finished, crashed,
/// exited), or before `deadline`, when it is ended.
[[nodiscard]] SearchTrace search_in_child(const std::function<void(const SearchSteps&)>& search,
                                          std::chrono::steady_clock::time_point deadline);

/// `smallest_failing`, with the search run in a child process: a variant that
/// crashes, exits or hangs there ends only the child and so fails differently,
/// and the next child, which starts from the smallest variant found so far,
/// passes over it. The case's own failure stands whatever a variant does.
template <typename Case, typename Smaller>
[[nodiscard]] Case smallest_failing_apart(const Case& failing, const FailureSignature& signature,
                                          const CaseWalk<Case>& walk, Smaller& smaller,
                                          std::chrono::nanoseconds budget) {
  const auto deadline = std::chrono::steady_clock::now() + budget;
  Case smallest = failing;
  // Candidates of `smallest` that ended their child: never tried again.
  std::vector<std::uint32_t> passed_over;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto search = [&](const SearchSteps& steps) {
      static_cast<void>(
          greedy_search(smallest, passed_over, signature, walk, smaller, deadline, steps));
      steps.finished();
    };
    const SearchTrace trace = search_in_child(search, deadline);
    // The child's steps, taken again here: `smaller` proposes the same
    // candidates from the same case.
    for (const std::uint32_t at : trace.taken) {
      std::vector<Case> candidates = smaller(std::as_const(smallest));
      if (at >= candidates.size()) return smallest;
      smallest = std::move(candidates[at]);
      passed_over.clear();
    }
    if (trace.finished || !trace.trying) return smallest;
    passed_over.push_back(*trace.trying);
  }
  return smallest;
}

/// Passes over one case: its `skip` where the drawing has one, else a draw
/// whose case is dropped.
template <typename Draw>
void pass_over(const Draw& draw, Random& random) {
  if constexpr (requires { draw.skip(random); }) {
    draw.skip(random);
  } else {
    static_cast<void>(draw(random));
  }
}

/// Stands for a check that says nothing of how its cases shrink.
struct DoesNotShrink {};

/// The most cases a loop draws under `soak_for`: a whole number of `count`s,
/// so that every case it reaches lies within some soak factor and can be
/// replayed under it.
[[nodiscard]] constexpr std::uint32_t timed_case_limit(std::uint32_t count) {
  constexpr std::uint32_t most = std::numeric_limits<std::uint32_t>::max();
  // Below the most, so that a beacon's case number plus one still fits.
  return count == 0 ? 0 : (most - 1) / count * count;
}

}  // namespace detail

/// Creates one generator from `seed`, draws cases with `draw(random)` and
/// hands each to `walk`, as `run.settings` ask: `count` cases, one case alone,
/// `count` × `soak` cases, or cases until `soak_for` has passed; of those,
/// only the shard's are walked, the others passed over, by `draw.skip` when
/// `draw` is a `SkippableDraw`. A case that returns an error or stops on a
/// fault is named by `describe(number, case)`, its number counted from 0; when
/// the settings give a shrink budget, the greedy search over `smaller(case)`
/// (smaller variants, most promising first) adds a line that names the
/// smallest variant failing the same way, after the case line. An error ends
/// the run and is returned; a fault passes through. However the loop ends,
/// `run.examined` holds what it did, the failing case's number in `failed`.
template <typename Case, typename Draw, typename Describe, typename Smaller>
[[nodiscard]] Result<void> run_seeded_cases(CaseRun& run, std::uint64_t seed, std::uint32_t count,
                                            Draw draw, Describe describe,
                                            const CaseWalk<Case>& walk, Smaller smaller) {
  const CaseSettings& settings = run.settings;
  const std::uint32_t available =
      settings.soak_for ? detail::timed_case_limit(count) : checked_mul(count, settings.soak);
  // Kept up to date in the run as the loop goes, so it is there however the
  // loop ends; under a time budget, counted as the cases are drawn.
  CasesExamined& examined = run.examined.emplace(CasesExamined{
      .available = settings.soak_for ? 0 : available, .walked = 0, .failed = std::nullopt});
  const bool shrinks = !std::is_same_v<Smaller, detail::DoesNotShrink> &&
                       settings.shrink_budget > std::chrono::nanoseconds::zero();
  // The line for the smallest variant of the failing `drawn`.
  const auto shrunk_line = [&](std::uint32_t number, const Case& drawn,
                               const detail::FailureSignature& signature) {
    if constexpr (std::is_same_v<Smaller, detail::DoesNotShrink>) {
      return std::string();
    } else {
      const Case smallest =
          detail::smallest_failing_apart(drawn, signature, walk, smaller, settings.shrink_budget);
      return detail::smallest_variant_line(number, describe(number, smallest));
    }
  };

  Random random(seed);
  std::uint32_t first = 0;
  std::uint32_t end = available;
  if (settings.only_case) {
    if (*settings.only_case >= available) return {};
    // The draws alone: each case depends on every draw before it.
    for (; first < *settings.only_case; ++first) detail::pass_over(draw, random);
    end = first + 1;
  }
  // Under a time budget the loop ends at the case boundary where it runs out.
  const auto started = std::chrono::steady_clock::now();
  const auto out_of_time = [&] {
    return settings.soak_for && std::chrono::steady_clock::now() - started >= *settings.soak_for;
  };
  for (std::uint32_t number = first; number < end; ++number) {
    if (out_of_time()) break;
    if (settings.beacon != nullptr) settings.beacon->store(number + 1, std::memory_order_relaxed);
    if (settings.soak_for) examined.available = number + 1;
    if (!walks(settings.shard, number)) {
      detail::pass_over(draw, random);
      continue;
    }
    const Case drawn = draw(random);
    ++examined.walked;
    Result<void> walked;
    try {
      walked = run_case([&] { return describe(number, drawn); }, [&] { return walk(drawn); });
    } catch (Fault& fault) {
      examined.failed = number;
      if (shrinks) fault.add_context(shrunk_line(number, drawn, detail::signature_of(fault)));
      throw;
    }
    if (!walked) {
      examined.failed = number;
      if (shrinks) {
        walked.error().add_context(
            shrunk_line(number, drawn, detail::signature_of(walked.error())));
      }
      return walked;
    }
  }
  return {};
}

/// `run_seeded_cases` for a check whose cases do not shrink.
template <typename Case, typename Draw, typename Describe>
[[nodiscard]] Result<void> run_seeded_cases(CaseRun& run, std::uint64_t seed, std::uint32_t count,
                                            Draw draw, Describe describe,
                                            const CaseWalk<Case>& walk) {
  return run_seeded_cases<Case>(run, seed, count, std::move(draw), std::move(describe), walk,
                                detail::DoesNotShrink{});
}

}  // namespace vexa_testkit
