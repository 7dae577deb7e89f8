// The run's one writer to the world outside, and its one wait for a FIFO's
// reader: every write the session or the dispatcher makes (the progress line,
// the checks' captured output, the report) goes through here. No write ever
// waits inside the kernel: a stream that may block (a pipe, a terminal, a
// FIFO, a socket) is written without blocking, and the wait for room is a
// poll beside the run's signalfd, so a signal is heard while a reader dawdles.
// After the first interrupting signal nothing waits any more: what fits is
// written, the rest is lost, and the caller says so.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/signal_events.hpp"
#include "platform/unique_fd.hpp"

namespace vexa_harness {

class InterruptibleIo {
 public:
  /// Calls that `events` interrupts; with none, calls block as any would (a
  /// run in this process, where the signals act on the process itself).
  explicit InterruptibleIo(const SignalEvents* events) : events_(events) {}
  InterruptibleIo(const InterruptibleIo&) = delete;
  InterruptibleIo& operator=(const InterruptibleIo&) = delete;

  /// Writes all of `bytes` to `fd`, waiting for room beside the signals;
  /// false when the descriptor refused some of it (closed, full, a pipe
  /// without a reader: SIGPIPE is ignored), or when an interrupting signal
  /// came before it all fitted: then what fitted at once is written.
  [[nodiscard]] bool write_all(int fd, std::string_view bytes);

  /// Writes what of `bytes` fits into `fd` now, never waiting: how many bytes
  /// went. For what may be dropped, such as a frame of the progress line.
  [[nodiscard]] std::size_t write_some(int fd, std::string_view bytes);

  /// `open(path, flags)` for writing. A FIFO without a reader is waited for
  /// until one opens it or an interrupting signal comes: then EINTR; anything
  /// else that refuses the open (a socket, a terminal the run does not have)
  /// gives the open's own errno at once. A FIFO stays non-blocking, as every
  /// stream this writer writes.
  [[nodiscard]] std::expected<UniqueFd, int> open_for_writing(const char* path, int flags);

  /// Waits `timeout_ms` beside the signals: false when an interrupting
  /// signal came (or had come) instead.
  [[nodiscard]] bool wait(int timeout_ms) { return wait_for(-1, 0, timeout_ms); }

  /// The first interrupting signal that cut a call short, or that the run
  /// took elsewhere and noted here. From then on the signals act at once (a
  /// second one ends the process) and no call waits.
  [[nodiscard]] std::optional<int> interrupted_by() const { return interrupted_by_; }
  void note_interrupt(int signal);

 private:
  /// How a descriptor is written without waiting.
  enum class Way {
    Direct,  // a regular file or a block device: a write never waits for a reader
    Twin,    // through a non-blocking description of the same file, opened anew
    Socket,  // send() with MSG_DONTWAIT
    Polled,  // no other way: at most PIPE_BUF bytes, once poll says there is room
  };
  struct Target {
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    Way way = Way::Direct;
    UniqueFd twin;
  };

  /// How to write `fd`, worked out once for each file a descriptor refers to.
  [[nodiscard]] Target& target_for(int fd);
  /// One write of `bytes` to `target` that never waits: -1 with EAGAIN when
  /// there is no room.
  [[nodiscard]] static ssize_t write_now(const Target& target, std::string_view bytes);
  /// Waits until `fd` is ready for `events` or an interrupt comes: false then.
  [[nodiscard]] bool wait_for(int fd, short events, int timeout_ms);

  const SignalEvents* events_;
  std::optional<int> interrupted_by_;
  std::vector<Target> targets_;
};

}  // namespace vexa_harness
