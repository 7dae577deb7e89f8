// The run's own blocking calls, which an interrupting signal cuts short: its
// writes to standard output and error and to the report file, and the open of
// a report file that waits for a reader (a FIFO). The signals stay blocked and
// come through the run's signalfd, polled beside the call, so none is ever
// handled inside a handler and none waits behind a call that never returns.
#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "platform/signal_events.hpp"
#include "platform/unique_fd.hpp"

namespace vexa_harness {

class InterruptibleIo {
 public:
  /// Calls that `events` interrupts; with none, calls block as any would (a
  /// run in this process, where the signals act on the process itself).
  explicit InterruptibleIo(const SignalEvents* events) : events_(events) {}

  /// Writes all of `bytes` to `fd`; false when the descriptor refused some of
  /// it (closed, full, a pipe without a reader: SIGPIPE is ignored) or when
  /// SIGINT, SIGTERM or SIGHUP came while it waited for room.
  [[nodiscard]] bool write_all(int fd, std::string_view bytes);

  /// `open(path, flags)` for writing, waiting for a FIFO's reader until one
  /// opens it or an interrupting signal comes: then EINTR. Otherwise the
  /// descriptor, or the open's own errno.
  [[nodiscard]] std::expected<UniqueFd, int> open_for_writing(const char* path, int flags);

  /// The first interrupting signal that cut a call short, or that the run
  /// took elsewhere and noted here. From then on the signals act at once (a
  /// second one ends the process) and calls block as any would.
  [[nodiscard]] std::optional<int> interrupted_by() const { return interrupted_by_; }
  void note_interrupt(int signal);

 private:
  /// Waits until `fd` is ready for `events` or an interrupt comes: false then.
  [[nodiscard]] bool wait_for(int fd, short events, int timeout_ms);

  const SignalEvents* events_;
  std::optional<int> interrupted_by_;
};

}  // namespace vexa_harness
