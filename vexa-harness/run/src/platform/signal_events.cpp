#include "platform/signal_events.hpp"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/run_signals.hpp"

namespace vexa_harness {

std::expected<SignalEvents, RunError> SignalEvents::open() {
  const sigset_t set = run_signal_set(true);
  UniqueFd fd(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
  // Without it the loop would never hear of a worker's end.
  if (!fd.is_open()) {
    return std::unexpected(
        system_error(RunErrorKind::Workers, "cannot take the run's signals as events"));
  }
  return SignalEvents(std::move(fd));
}

std::optional<int> SignalEvents::take() const {
  signalfd_siginfo info{};
  // Short of a whole signal there is none waiting (EAGAIN): a signalfd hands
  // out whole records or fails, and fails for nothing else on a valid one.
  if (::read(fd_.get(), &info, sizeof info) != sizeof info) return std::nullopt;
  return static_cast<int>(info.ssi_signo);
}

}  // namespace vexa_harness
