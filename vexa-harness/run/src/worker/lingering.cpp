#include "worker/lingering.hpp"

#include <sys/time.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>

#include <fmt/format.h>

namespace vexa_harness {
namespace {

// The thread count, the twentieth field of /proc/self/stat: counted after the
// command name's closing parenthesis, since the name may hold spaces.
std::uint32_t thread_count() {
  std::ifstream stat("/proc/self/stat");
  std::string text;
  std::getline(stat, text);
  const std::size_t name_end = text.rfind(')');
  if (name_end == std::string::npos) return 0;
  std::istringstream fields(text.substr(name_end + 1));
  std::string field;
  // The state is field 3; the thread count field 20.
  for (int at = 3; at < 20 && fields >> field; ++at) {
  }
  std::uint32_t threads = 0;
  fields >> threads;
  return threads;
}

// /proc/self/timers lists each POSIX timer with an "ID:" line; a kernel built
// without it lists none.
std::uint32_t posix_timer_count() {
  std::ifstream timers("/proc/self/timers");
  std::uint32_t count = 0;
  for (std::string line; std::getline(timers, line);) {
    if (line.starts_with("ID:")) ++count;
  }
  return count;
}

std::uint32_t armed_interval_timers() {
  std::uint32_t armed = 0;
  for (const int which : {ITIMER_REAL, ITIMER_VIRTUAL, ITIMER_PROF}) {
    itimerval timer{};
    if (::getitimer(which, &timer) == 0 &&
        (timer.it_value.tv_sec != 0 || timer.it_value.tv_usec != 0)) {
      ++armed;
    }
  }
  return armed;
}

std::string counted(std::uint32_t count, const char* one, const char* many) {
  return fmt::format("{} {}", count, count == 1 ? one : many);
}

}  // namespace

Lingering lingering_now() {
  return Lingering{.threads = thread_count(),
                   .interval_timers_armed = armed_interval_timers(),
                   .posix_timers = posix_timer_count()};
}

std::vector<std::string> lingering_notes(const Lingering& fresh, const Lingering& now) {
  std::vector<std::string> notes;
  constexpr const char* ended = "; the harness ended its worker";
  if (now.threads > fresh.threads) {
    notes.push_back(fmt::format("the check left {} running{}",
                                counted(now.threads - fresh.threads, "thread", "threads"), ended));
  }
  if (now.interval_timers_armed > fresh.interval_timers_armed) {
    notes.push_back(fmt::format(
        "the check left {} armed{}",
        counted(now.interval_timers_armed - fresh.interval_timers_armed, "timer", "timers"),
        ended));
  }
  if (now.posix_timers > fresh.posix_timers) {
    notes.push_back(fmt::format(
        "the check left {}{}",
        counted(now.posix_timers - fresh.posix_timers, "POSIX timer", "POSIX timers"), ended));
  }
  return notes;
}

}  // namespace vexa_harness
