// What a check can leave in its worker that acts later, on its own: a thread
// still running, or a timer still armed. Either could crash, exit, print or
// write into the pipe while a later check runs, and that check would be
// blamed; so a worker that finds one after a check ends there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexa_harness {

struct Lingering {
  /// The process's threads, the worker's own among them.
  std::uint32_t threads = 0;
  /// Interval timers (setitimer, alarm) with time left: real, virtual, profiling.
  std::uint32_t interval_timers_armed = 0;
  /// POSIX timers (timer_create) the process holds, armed or not.
  std::uint32_t posix_timers = 0;

  friend bool operator==(const Lingering&, const Lingering&) = default;
};

/// What this process holds now, its thread count `threads` as a snapshot of
/// its state read it.
[[nodiscard]] Lingering lingering_now(std::uint32_t threads);

/// One line for each kind of thing the check left beyond what the worker held
/// in `fresh`, for the check's captured standard error; none when it left
/// nothing.
[[nodiscard]] std::vector<std::string> lingering_notes(const Lingering& fresh,
                                                       const Lingering& now);

}  // namespace vexa_harness
