#include "check_pool.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

namespace vexa_testkit::detail {

CheckPool::CheckPool(std::span<const Registration* const> checks, unsigned jobs,
                     const CaseSettings& settings)
    : checks_(checks), settings_(settings), claimed_(checks.size()), promises_(checks.size()) {
  runs_.reserve(checks.size());
  for (std::promise<CheckRun>& promise : promises_) runs_.push_back(promise.get_future());
  // The reporting thread is one of the jobs: a thread fewer to start.
  const std::size_t workers = std::min<std::size_t>(std::max(jobs, 1U), checks.size());
  workers_.reserve(workers);
  for (std::size_t worker = 1; worker < workers; ++worker) {
    workers_.emplace_back([this] {
      while (const std::optional<std::size_t> index = claim()) run_claimed(*index);
    });
  }
}

// The workers finish the checks that were never asked for (a run that stopped
// reporting early) before the pool goes.
CheckPool::~CheckPool() = default;

std::optional<std::size_t> CheckPool::claim() {
  // In table order, so the report's next check is the one most likely to be done.
  for (std::size_t index = 0; index < claimed_.size(); ++index) {
    if (!claimed_[index].exchange(true)) return index;
  }
  return std::nullopt;
}

void CheckPool::run_claimed(std::size_t index) {
  promises_[index].set_value(run_check(*checks_[index], settings_));
}

CheckRun CheckPool::take(std::size_t index) {
  while (runs_[index].wait_for(std::chrono::seconds::zero()) != std::future_status::ready) {
    const std::optional<std::size_t> next = claim();
    if (!next) break;  // every check has started: only waiting is left
    run_claimed(*next);
  }
  return runs_[index].get();
}

void CheckPool::put(std::size_t index, CheckRun run) {
  claimed_[index] = true;
  promises_[index].set_value(std::move(run));
}

unsigned default_jobs(std::size_t checks) {
  const unsigned cpus = std::max(1U, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::clamp<std::size_t>(checks, 1, cpus));
}

}  // namespace vexa_testkit::detail
