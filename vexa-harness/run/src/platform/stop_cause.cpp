#include "platform/stop_cause.hpp"

#include <dirent.h>
#include <sys/syscall.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <string>

#include <fmt/format.h>

namespace vexa_harness {
namespace {

// The calls through which a process sends a signal to itself: raise() is
// tgkill, kill(getpid()) and killpg() are kill.
constexpr std::array signalling_calls{SYS_kill,
                                      SYS_tkill,
                                      SYS_tgkill,
                                      SYS_rt_sigqueueinfo,
                                      SYS_rt_tgsigqueueinfo,
                                      SYS_pidfd_send_signal};

// The number of the call the thread is in, as /proc says it: -1 when it is
// in none (it was stopped running its own code), nothing when unknown.
std::optional<long> current_call(pid_t pid, const char* thread) {
  std::ifstream syscall(fmt::format("/proc/{}/task/{}/syscall", pid, thread));
  long number = 0;
  if (!(syscall >> number)) return std::nullopt;
  return number;
}

}  // namespace

bool stopped_itself(pid_t pid) {
  DIR* const tasks = ::opendir(fmt::format("/proc/{}/task", pid).c_str());
  if (tasks == nullptr) return true;
  bool itself = false;
  bool known = false;
  while (const dirent* const task = ::readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    const std::optional<long> call = current_call(pid, task->d_name);
    if (!call) continue;
    known = true;
    if (std::ranges::find(signalling_calls, *call) != signalling_calls.end()) itself = true;
  }
  // A listing only read: nothing is lost if closing it fails.
  static_cast<void>(::closedir(tasks));
  return itself || !known;
}

}  // namespace vexa_harness
