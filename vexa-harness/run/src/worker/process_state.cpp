#include "worker/process_state.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace vexa_harness {
namespace {

// A file of /proc whole, in one read or a few: empty when it cannot be read,
// alike before and after a check.
std::string whole_file(const char* path) {
  std::string text;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  std::array<char, 4096> chunk;  // NOLINT(cppcoreguidelines-pro-type-member-init): read fills it
  for (;;) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(chunk.data(), static_cast<std::size_t>(got));
  }
  static_cast<void>(::close(fd));
  return text;
}

}  // namespace

int worker_record_fd() {
  constexpr rlim_t highest = 1023;
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur > highest) {
    return static_cast<int>(highest);
  }
  // At least 4: a process always has room for standard input, output and error and one more.
  return static_cast<int>(std::max<rlim_t>(files.rlim_cur, 4) - 1);
}

WorkerState worker_state(int record_fd) {
  WorkerState state;
  state.numbers = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO, record_fd};
  for (std::size_t at = 0; at < state.numbers.size(); ++at) {
    struct stat status{};
    if (::fstat(state.numbers[at], &status) == 0) {
      state.fds[at] = FileIdentity{.device = status.st_dev, .inode = status.st_ino};
    }
  }
  state.limits = whole_file("/proc/self/limits");
  const std::string status = whole_file("/proc/self/status");
  std::uint64_t caught = 0;
  for (std::size_t at = 0; at < status.size();) {
    const std::size_t end = std::min(status.find('\n', at), status.size());
    const std::string_view line(status.data() + at, end - at);
    if (line.starts_with("SigBlk:") || line.starts_with("SigIgn:")) {
      state.signal_masks.append(line).push_back('\n');
    } else if (line.starts_with("SigCgt:")) {
      state.signal_masks.append(line).push_back('\n');
      caught = std::strtoull(std::string(line.substr(7)).c_str(), nullptr, 16);
    } else if (line.starts_with("Threads:")) {
      state.threads = static_cast<std::uint32_t>(
          std::strtoul(std::string(line.substr(8)).c_str(), nullptr, 10));
    }
    at = end + 1;
  }
  for (int signal = 1; signal < NSIG && signal <= 64; ++signal) {
    if ((caught & (std::uint64_t{1} << (signal - 1))) == 0) continue;
    struct sigaction action{};
    if (::sigaction(signal, nullptr, &action) != 0) action = {};
    state.handlers.emplace_back(signal, reinterpret_cast<void*>(action.sa_handler),
                                action.sa_flags);
  }
  return state;
}

std::optional<int> replaced_fd(const WorkerState& before, const WorkerState& after) {
  for (std::size_t at = 0; at < before.numbers.size(); ++at) {
    if (before.fds[at] != after.fds[at]) return before.numbers[at];
  }
  return std::nullopt;
}

bool changed(const WorkerState& before, const WorkerState& after) {
  return replaced_fd(before, after) || before.limits != after.limits ||
         before.signal_masks != after.signal_masks || before.handlers != after.handlers;
}

}  // namespace vexa_harness
