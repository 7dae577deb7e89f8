#include "check_pool.hpp"

#include <algorithm>
#include <utility>

namespace vexa_testkit::detail {

CheckPool::CheckPool(std::span<const Registration* const> checks, unsigned jobs,
                     const CaseSettings& settings)
    : checks_(checks), settings_(settings), put_(checks.size()), promises_(checks.size()) {
  runs_.reserve(checks.size());
  for (std::promise<CheckRun>& promise : promises_) runs_.push_back(promise.get_future());
  if (jobs <= 1) return;
  const std::size_t workers = std::min<std::size_t>(jobs, checks.size());
  workers_.reserve(workers);
  for (std::size_t worker = 0; worker < workers; ++worker)
    workers_.emplace_back([this] { work(); });
}

// The workers finish the checks that were never asked for (a run that stopped
// reporting early) before the pool goes.
CheckPool::~CheckPool() = default;

void CheckPool::work() {
  // Checks are taken in table order, so the report's next check is the one
  // most likely to be done.
  for (std::size_t index = next_++; index < checks_.size(); index = next_++) {
    promises_[index].set_value(run_check(*checks_[index], settings_));
  }
}

CheckRun CheckPool::take(std::size_t index) {
  if (!workers_.empty()) return runs_[index].get();
  if (std::optional<CheckRun> run = std::exchange(put_[index], std::nullopt))
    return *std::move(run);
  return run_check(*checks_[index], settings_);
}

void CheckPool::put(std::size_t index, CheckRun run) { put_[index] = std::move(run); }

unsigned default_jobs(std::size_t checks) {
  const unsigned cpus = std::max(1U, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::clamp<std::size_t>(checks, 1, cpus));
}

}  // namespace vexa_testkit::detail
