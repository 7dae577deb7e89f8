// What a check can change in the process that runs it and the next check
// would inherit: the worker's descriptors, resource limits and signals.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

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

/// A caught signal's handler and flags.
struct SignalHandler {
  int signal = 0;
  void* handler = nullptr;
  int flags = 0;
  friend bool operator==(const SignalHandler&, const SignalHandler&) = default;
};

/// The signals /proc/self/status lists as blocked, ignored and caught, a bit
/// each, signal 1 the lowest.
struct SignalMasks {
  std::uint64_t blocked = 0;
  std::uint64_t ignored = 0;
  std::uint64_t caught = 0;
  friend bool operator==(const SignalMasks&, const SignalMasks&) = default;
};

/// A snapshot of the worker's state that a check could leave changed. It
/// holds no heap memory: the worker takes one after every check.
struct WorkerState {
  /// The descriptors a worker runs its checks with: standard input (empty),
  /// standard output and error (its captures), and its pipe to the harness.
  std::array<int, 4> numbers{};
  /// What each of them refers to; nothing for one that is closed.
  std::array<std::optional<FileIdentity>, 4> fds{};
  /// A digest of the resource limits as /proc/self/limits lists them: one
  /// read where a call per limit would be sixteen.
  std::uint64_t limits = 0;
  SignalMasks signal_masks;
  /// Handler and flags of each caught signal, by number, the rest empty: a
  /// handler replaced by another leaves the masks as they were.
  std::array<SignalHandler, 64> handlers{};
  /// The process's threads, the worker's own among them.
  std::uint32_t threads = 0;
};

[[nodiscard]] WorkerState worker_state(int record_fd);

/// The signal masks and thread count that /proc/self/status lists, taken a
/// line at a time; a line of any other field is passed over.
struct StatusFields {
  SignalMasks masks;
  std::uint32_t threads = 0;
  void take(std::string_view line);
};

/// The first of its descriptors that no longer refers to the file it did in
/// `before`, if one does not.
[[nodiscard]] std::optional<int> replaced_fd(const WorkerState& before, const WorkerState& after);

/// True when anything in the two snapshots differs but the thread count,
/// which `lingering_notes` tells of.
[[nodiscard]] bool changed(const WorkerState& before, const WorkerState& after);

}  // namespace vexa_harness
