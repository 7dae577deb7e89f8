#include "platform/leftover_processes.hpp"

#include <dirent.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace vexa_harness {
namespace {

// True when /proc numbers processes as this process does. In a PID namespace
// that kept the outer /proc (`unshare -pf` without `--mount-proc`) it names
// every process by its outer number, which no call here can reach: a listing
// read there would name processes that are not the run's, or not at all.
bool proc_numbers_as_we_do() {
  std::array<char, 32> self{};
  const ssize_t length = ::readlink("/proc/self", self.data(), self.size() - 1);
  if (length <= 0) return false;
  return std::string_view(self.data(), static_cast<std::size_t>(length)) ==
         std::to_string(::getpid());
}

std::string command_name(pid_t pid) {
  std::ifstream comm(fmt::format("/proc/{}/comm", pid));
  std::string name;
  std::getline(comm, name);
  return name.empty() ? "unknown" : name;
}

}  // namespace

// Every thread lists the children it started; a check may start threads.
std::vector<pid_t> child_processes() {
  std::vector<pid_t> found;
  if (!proc_numbers_as_we_do()) return found;
  DIR* const tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return found;
  while (const dirent* const task = ::readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::ifstream listing(fmt::format("/proc/self/task/{}/children", task->d_name));
    pid_t pid = 0;
    while (listing >> pid) found.push_back(pid);
  }
  // A listing only read: nothing is lost if closing it fails.
  static_cast<void>(::closedir(tasks));
  return found;
}

void adopt_orphans() {
  // Without it (a kernel before 3.4) orphans go to init as before: nothing is
  // lost but the note.
  static_cast<void>(::prctl(PR_SET_CHILD_SUBREAPER, 1));
}

std::vector<std::string> end_leftover_processes(std::span<const pid_t> keep) {
  return end_leftover_processes(keep, child_processes);
}

std::vector<std::string> end_leftover_processes(std::span<const pid_t> keep,
                                                const std::function<std::vector<pid_t>()>& list) {
  std::vector<std::string> notes;
  // A process without a child at all has nothing to look for: the listing
  // below reads /proc, this asks the kernel once.
  siginfo_t any{};
  if (::waitid(P_ALL, 0, &any, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD) return notes;
  // Ending one may hand the harness its own children; a bounded number of
  // rounds, so a check that forks without end cannot hold the run.
  for (int round = 0; round < 100; ++round) {
    std::vector<pid_t> left = list();
    std::erase_if(left, [&](pid_t pid) { return std::ranges::find(keep, pid) != keep.end(); });
    if (left.empty()) break;
    // One that has ended already is only reaped. It may have ended after the
    // listing, handing this process the children it made on its way out (a
    // check's process that detaches, then exits): list again before ending
    // the rest, so those are found and named too.
    const std::size_t listed = left.size();
    std::erase_if(left, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == pid; });
    if (left.size() != listed) continue;
    for (const pid_t pid : left) {
      // Named before it is ended, while /proc still has its name.
      const std::string name = command_name(pid);
      // It may have ended since it was listed; the wait below reaps it either
      // way. Only one the harness did end is said to be ended.
      if (::kill(pid, SIGKILL) == 0) {
        notes.push_back(fmt::format(
            "the check left a process running: pid {} ({}); the harness ended it", pid, name));
      }
    }
    for (const pid_t pid : left) {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
  return notes;
}

void reap_killed_group(pid_t group) {
  // Until none of this process's children is left in the group; a child is
  // re-parented before its parent can be reaped, so none is missed.
  for (;;) {
    if (::waitpid(-group, nullptr, 0) < 0 && errno != EINTR) return;
  }
}

}  // namespace vexa_harness
