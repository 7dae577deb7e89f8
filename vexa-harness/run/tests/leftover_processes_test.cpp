#include <catch2/catch.hpp>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/leftover_processes.hpp"

using namespace vexa_harness;
using namespace std::chrono_literals;

namespace {

// The parent /proc/PID/stat gives, or 0 once the process is gone.
pid_t parent_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const std::size_t after_name = text.rfind(')');
  if (after_name == std::string::npos) return 0;
  char state = 0;
  pid_t parent = 0;
  std::istringstream fields(text.substr(after_name + 1));
  fields >> state >> parent;
  return parent;
}

}  // namespace

TEST_CASE("a leftover that ends between the listing and its reap still has what it left named",
          "[leftover]") {
  adopt_orphans();
  std::array<int, 2> told{};
  REQUIRE(::pipe(told.data()) == 0);
  // A check's process that detaches a grandchild into a session of its own,
  // tells its number and exits: the grandchild comes to this process.
  const pid_t leaving = ::fork();
  REQUIRE(leaving >= 0);
  if (leaving == 0) {
    const pid_t detached = ::fork();
    if (detached == 0) {
      ::setsid();
      for (;;) ::pause();
    }
    static_cast<void>(::write(told[1], &detached, sizeof detached));
    ::_exit(0);
  }
  ::close(told[1]);
  pid_t detached = 0;
  REQUIRE(::read(told[0], &detached, sizeof detached) == sizeof detached);
  ::close(told[0]);
  // Ended however the test ends: a sweep that misses it would leave it for ever.
  struct Ender {
    pid_t pid;
    ~Ender() {
      static_cast<void>(::kill(pid, SIGKILL));
      static_cast<void>(::waitpid(pid, nullptr, 0));
    }
  } const ender{detached};
  // Held open: the first listing was taken while `leaving` ran, so it names
  // it alone; by the reap it has ended, and the one it left is this process's.
  siginfo_t ended{};
  REQUIRE(::waitid(P_PID, static_cast<id_t>(leaving), &ended, WEXITED | WNOWAIT) == 0);
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       parent_of(detached) != ::getpid() && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(1ms);
  }
  REQUIRE(parent_of(detached) == ::getpid());
  int listings = 0;
  const std::vector<std::string> notes = end_leftover_processes(
      {}, [&] { return ++listings == 1 ? std::vector<pid_t>{leaving} : child_processes(); });
  REQUIRE(notes.size() == 1);
  CHECK(notes[0].starts_with("the check left a process running: pid " + std::to_string(detached)));
  CHECK(::kill(detached, 0) != 0);
}
