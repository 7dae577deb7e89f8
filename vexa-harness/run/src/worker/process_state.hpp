// What a check can change in the process that runs it and the next check
// would inherit: the worker's descriptors, resource limits and signals.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vexa_harness {

/// Where a worker keeps its pipe to the harness: the highest number it may
/// open, at most 1023, out of the way of the low numbers a library opens, or
/// assumes are its own.
[[nodiscard]] int worker_record_fd();

/// The file a descriptor refers to, as the kernel names it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

/// A snapshot of the worker's state that a check could leave changed.
struct WorkerState {
  /// The descriptors a worker runs its checks with: standard input (empty),
  /// standard output and error (its captures), and its pipe to the harness.
  std::array<int, 4> numbers{};
  /// What each of them refers to; nothing for one that is closed.
  std::array<std::optional<FileIdentity>, 4> fds{};
  /// The resource limits, as /proc/self/limits lists them: one read where a
  /// call per limit would be sixteen.
  std::string limits;
  /// The blocked, ignored and caught signals, as /proc/self/status lists them.
  std::string signal_masks;
  /// Handler and flags of each caught signal, by number: a handler replaced
  /// by another leaves the masks as they were.
  std::vector<std::tuple<int, void*, int>> handlers;
  /// The process's threads, the worker's own among them.
  std::uint32_t threads = 0;
};

[[nodiscard]] WorkerState worker_state(int record_fd);

/// The first of its descriptors that no longer refers to the file it did in
/// `before`, if one does not.
[[nodiscard]] std::optional<int> replaced_fd(const WorkerState& before, const WorkerState& after);

/// True when anything in the two snapshots differs but the thread count,
/// which `lingering_notes` tells of.
[[nodiscard]] bool changed(const WorkerState& before, const WorkerState& after);

}  // namespace vexa_harness
