// Runs the selected checks on a few threads while the report is made, in table
// order, on the thread that owns it.
#pragma once

#include <atomic>
#include <cstddef>
#include <future>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "check_run.hpp"
#include "vexa_testkit/registration.hpp"

namespace vexa_testkit::detail {

/// The checks of a run, run `jobs` at a time: `jobs` - 1 worker threads start
/// on them as soon as the pool is made, and the thread that makes the report
/// runs checks too while it waits for the one it needs. With one job there are
/// no workers: each check runs when its run is asked for, one after another.
/// The checks share no mutable state, so they may run in any order at once.
class CheckPool {
 public:
  /// Each check's seeded cases follow `settings`.
  CheckPool(std::span<const Registration* const> checks, unsigned jobs,
            const CaseSettings& settings);
  ~CheckPool();
  CheckPool(const CheckPool&) = delete;
  CheckPool& operator=(const CheckPool&) = delete;

  /// The run of `checks[index]`, waiting for it to end; once for each index.
  [[nodiscard]] CheckRun take(std::size_t index);

  /// Hands over `run` as the run of `checks[index]`, made before the report
  /// started; before that index is taken.
  void put(std::size_t index, CheckRun run);

 private:
  /// The first check that no thread has started, now this thread's.
  std::optional<std::size_t> claim();
  void run_claimed(std::size_t index);

  std::span<const Registration* const> checks_;
  CaseSettings settings_;
  std::vector<std::atomic<bool>> claimed_;
  std::vector<std::promise<CheckRun>> promises_;
  std::vector<std::future<CheckRun>> runs_;
  std::vector<std::jthread> workers_;
};

/// The default number of jobs: one per available CPU, at most one per check,
/// at least one.
[[nodiscard]] unsigned default_jobs(std::size_t checks);

}  // namespace vexa_testkit::detail
