#include "worker/process_state.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include <fmt/format.h>

namespace vexa_harness {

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
  for (int resource = 0; resource < RLIM_NLIMITS; ++resource) {
    rlimit limit{};
    // A resource this kernel does not know reads as unlimited, alike before and after.
    if (::getrlimit(static_cast<__rlimit_resource_t>(resource), &limit) != 0) {
      limit = {RLIM_INFINITY, RLIM_INFINITY};
    }
    state.limits.push_back(limit);
  }
  sigset_t mask;
  sigemptyset(&mask);
  // Only reading the mask, which cannot fail.
  static_cast<void>(::sigprocmask(SIG_BLOCK, nullptr, &mask));
  for (int signal = 1; signal < NSIG; ++signal) {
    state.signal_mask.push_back(static_cast<unsigned char>(sigismember(&mask, signal) == 1));
    struct sigaction action{};
    // Numbers that are no signal here (the threading library's own) fail alike every time.
    if (::sigaction(signal, nullptr, &action) != 0) action = {};
    state.dispositions.emplace_back(reinterpret_cast<void*>(action.sa_handler), action.sa_flags);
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
  const auto same_limit = [](const rlimit& left, const rlimit& right) {
    return left.rlim_cur == right.rlim_cur && left.rlim_max == right.rlim_max;
  };
  return replaced_fd(before, after) ||
         !std::equal(before.limits.begin(), before.limits.end(), after.limits.begin(),
                     after.limits.end(), same_limit) ||
         before.signal_mask != after.signal_mask || before.dispositions != after.dispositions;
}

}  // namespace vexa_harness
