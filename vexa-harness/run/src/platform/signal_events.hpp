// The run's signals as events: the interrupting signals and SIGCHLD, which
// the run keeps blocked, wait in a signalfd for the dispatcher's loop, so no
// work is ever done in a handler.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "ledger/run_error.hpp"
#include "platform/unique_fd.hpp"

namespace vexa_harness {

class SignalEvents {
 public:
  /// A signalfd for the run's blocked signals, or why none could be made.
  [[nodiscard]] static std::expected<SignalEvents, RunError> open();

  /// For poll: readable when a signal waits.
  [[nodiscard]] int fd() const { return fd_.get(); }

  /// The next signal that arrived, if one did.
  [[nodiscard]] std::optional<int> take() const;

 private:
  explicit SignalEvents(UniqueFd fd) : fd_(std::move(fd)) {}

  UniqueFd fd_;
};

}  // namespace vexa_harness
