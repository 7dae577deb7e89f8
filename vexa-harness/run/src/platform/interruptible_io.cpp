#include "platform/interruptible_io.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>

#include <fmt/format.h>

#include "platform/run_signals.hpp"
#include "platform/write_all.hpp"

namespace vexa_harness {
namespace {

// How often an open that waits for a FIFO's reader tries again: no call
// tells when a reader comes, and a few tries a second cost nothing.
constexpr int reader_retry_ms = 20;

bool is_fifo(const char* path) {
  struct stat entry{};
  return ::stat(path, &entry) == 0 && S_ISFIFO(entry.st_mode);
}

}  // namespace

void InterruptibleIo::note_interrupt(int signal) {
  if (interrupted_by_) return;
  interrupted_by_ = signal;
  // From here a second signal ends the process at once.
  BlockedRunSignals::release_interrupts();
}

bool InterruptibleIo::wait_for(int fd, short events, int timeout_ms) {
  if (interrupted_by_) return false;
  // Without the signals as events a signal acts on the process: the wait is a plain one.
  std::array<pollfd, 2> watched{
      pollfd{.fd = fd, .events = events, .revents = 0},
      pollfd{.fd = events_ != nullptr ? events_->fd() : -1, .events = POLLIN, .revents = 0}};
  for (;;) {
    const int ready = ::poll(watched.data(), watched.size(), timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    // poll fails only on a bad argument: the call itself then says what is wrong.
    if (ready <= 0) return true;
    if (events_ != nullptr && watched[1].revents != 0) {
      bool took_any = false;
      while (const std::optional<int> signal = events_->take()) {
        took_any = true;
        // A leftover process that ended is nothing to the run's output; no
        // worker runs any more, so a stop stops this process alone.
        if (is_job_control(*signal)) {
          stop_this_process();
        } else if (*signal != SIGCHLD) {
          note_interrupt(*signal);
        }
      }
      if (interrupted_by_) return false;
      // Readable with no signal in it: the descriptor is no longer the
      // signalfd (a check in this process put something else on its number).
      // Watching it would only spin; the call waits on its own file alone.
      if (!took_any) watched[1].fd = -1;
      if (watched[0].revents == 0) continue;
    }
    return true;
  }
}

InterruptibleIo::Target& InterruptibleIo::target_for(int fd) {
  struct stat file{};
  const bool known = ::fstat(fd, &file) == 0;
  const auto same = [&](const Target& target) {
    return target.fd == fd && target.device == file.st_dev && target.inode == file.st_ino;
  };
  if (const auto found = std::ranges::find_if(targets_, same); known && found != targets_.end()) {
    return *found;
  }
  // A number that now refers to another file: what was learnt of it is stale.
  std::erase_if(targets_, [&](const Target& target) { return target.fd == fd; });
  Target& target = targets_.emplace_back();
  target.fd = fd;
  target.device = file.st_dev;
  target.inode = file.st_ino;
  const int status = ::fcntl(fd, F_GETFL);
  if (!known || S_ISREG(file.st_mode) || S_ISBLK(file.st_mode) ||
      (status >= 0 && (status & O_NONBLOCK) != 0)) {
    // A file or block device takes a write at once; a descriptor already
    // non-blocking (a FIFO this run opened) says EAGAIN itself; one fstat
    // refuses fails its write the same way.
    target.way = Way::Direct;
  } else if (S_ISSOCK(file.st_mode)) {
    target.way = Way::Socket;
  } else {
    // A pipe, a FIFO or a terminal the caller handed the run: its description
    // is shared with the caller (the shell, the other end of `|`), so the
    // run's own, non-blocking one is opened beside it rather than changing
    // that one's flags under the caller.
    target.twin.reset(::open(fmt::format("/proc/self/fd/{}", fd).c_str(),
                             O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    target.way = target.twin.is_open() ? Way::Twin : Way::Polled;
  }
  return target;
}

ssize_t InterruptibleIo::write_now(const Target& target, std::string_view bytes) {
  switch (target.way) {
    case Way::Direct: return ::write(target.fd, bytes.data(), bytes.size());
    case Way::Twin: return ::write(target.twin.get(), bytes.data(), bytes.size());
    case Way::Socket:
      return ::send(target.fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    case Way::Polled: {
      // Room that poll promises takes PIPE_BUF bytes of a pipe without waiting.
      pollfd room{.fd = target.fd, .events = POLLOUT, .revents = 0};
      if (::poll(&room, 1, 0) != 1) {
        errno = EAGAIN;
        return -1;
      }
      return ::write(target.fd, bytes.data(), std::min<std::size_t>(bytes.size(), PIPE_BUF));
    }
  }
  errno = EINVAL;
  return -1;
}

bool InterruptibleIo::write_all(int fd, std::string_view bytes) {
  // A run in this process writes as any program does: a signal acts on it.
  if (events_ == nullptr) return vexa_harness::write_all(fd, bytes);
  const Target& target = target_for(fd);
  const int room_fd = target.way == Way::Twin ? target.twin.get() : target.fd;
  while (!bytes.empty()) {
    const ssize_t written = write_now(target, bytes);
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    // No room: wait for some beside the signals. A signal ends the wait, and
    // from then on the loop writes only what fits without waiting.
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !interrupted_by_) {
      static_cast<void>(wait_for(room_fd, POLLOUT, -1));
      continue;
    }
    return false;
  }
  return true;
}

std::size_t InterruptibleIo::write_some(int fd, std::string_view bytes) {
  const Target& target = target_for(fd);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t written = write_now(target, bytes.substr(sent));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    sent += static_cast<std::size_t>(written);
  }
  return sent;
}

std::expected<UniqueFd, int> InterruptibleIo::open_for_writing(const char* path, int flags) {
  for (;;) {
    // Without a reader a FIFO refuses a non-blocking open (ENXIO) where a
    // blocking one would wait: wait here instead, where a signal is heard.
    UniqueFd file(::open(path, flags | O_NONBLOCK));
    if (file.is_open()) {
      // Without the signals to wait beside, writes block as any program's do.
      const int status = events_ == nullptr ? ::fcntl(file.get(), F_GETFL) : -1;
      if (status >= 0) static_cast<void>(::fcntl(file.get(), F_SETFL, status & ~O_NONBLOCK));
      return file;
    }
    // ENXIO is also a socket, a terminal this process does not have, or a
    // descriptor of /proc that no open reaches: only a FIFO gets a reader later.
    if (errno != ENXIO || !is_fifo(path)) return std::unexpected(errno);
    if (events_ == nullptr) {
      // Nothing to wait beside: a blocking open, as any program's.
      UniqueFd blocking(::open(path, flags));
      if (!blocking.is_open()) return std::unexpected(errno);
      return blocking;
    }
    if (!wait_for(-1, 0, reader_retry_ms)) return std::unexpected(EINTR);
  }
}

}  // namespace vexa_harness
