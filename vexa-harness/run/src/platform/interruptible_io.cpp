#include "platform/interruptible_io.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>

#include "platform/run_signals.hpp"

namespace vexa_harness {
namespace {

// How often an open that waits for a FIFO's reader tries again: no call
// tells when a reader comes, and a few tries a second cost nothing.
constexpr int reader_retry_ms = 20;

}  // namespace

void InterruptibleIo::note_interrupt(int signal) {
  if (interrupted_by_) return;
  interrupted_by_ = signal;
  // From here a second signal ends the process at once.
  BlockedRunSignals::release_interrupts();
}

bool InterruptibleIo::wait_for(int fd, short events, int timeout_ms) {
  if (events_ == nullptr || interrupted_by_) return true;
  std::array<pollfd, 2> watched{pollfd{.fd = fd, .events = events, .revents = 0},
                                pollfd{.fd = events_->fd(), .events = POLLIN, .revents = 0}};
  for (;;) {
    const int ready = ::poll(watched.data(), watched.size(), timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    // poll fails only on a bad argument: the call itself then says what is wrong.
    if (ready <= 0) return true;
    if (watched[1].revents != 0) {
      while (const std::optional<int> signal = events_->take()) {
        // A leftover process that ended is nothing to the run's output; no
        // worker runs any more, so a stop stops this process alone.
        if (is_job_control(*signal)) {
          stop_this_process();
        } else if (*signal != SIGCHLD) {
          note_interrupt(*signal);
        }
      }
      if (interrupted_by_) return false;
      if (watched[0].revents == 0) continue;
    }
    return true;
  }
}

bool InterruptibleIo::write_all(int fd, std::string_view bytes) {
  // Into a pipe or a socket, no more at a time than poll's word "writable"
  // promises room for, so that the write itself never waits.
  struct stat target{};
  const bool regular = ::fstat(fd, &target) == 0 && S_ISREG(target.st_mode);
  while (!bytes.empty()) {
    if (!regular && !wait_for(fd, POLLOUT, -1)) return false;
    const std::size_t chunk = regular || interrupted_by_ || events_ == nullptr
                                  ? bytes.size()
                                  : std::min<std::size_t>(bytes.size(), PIPE_BUF);
    const ssize_t written = ::write(fd, bytes.data(), chunk);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::expected<UniqueFd, int> InterruptibleIo::open_for_writing(const char* path, int flags) {
  if (events_ == nullptr || interrupted_by_) {
    UniqueFd file(::open(path, flags));
    if (!file.is_open()) return std::unexpected(errno);
    return file;
  }
  for (;;) {
    // Without a reader a FIFO refuses a non-blocking open (ENXIO) where a
    // blocking one would wait: wait here instead, where a signal is heard.
    UniqueFd file(::open(path, flags | O_NONBLOCK));
    if (file.is_open()) {
      // Writes to it block again, each one beside the signals.
      const int status = ::fcntl(file.get(), F_GETFL);
      if (status >= 0) static_cast<void>(::fcntl(file.get(), F_SETFL, status & ~O_NONBLOCK));
      return file;
    }
    if (errno != ENXIO) return std::unexpected(errno);
    if (!wait_for(-1, 0, reader_retry_ms)) return std::unexpected(EINTR);
  }
}

}  // namespace vexa_harness
