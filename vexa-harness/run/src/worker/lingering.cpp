/*
 * Counts the threads and timers a process holds, and words the growth between two such counts as
 * notes. The earlier count is the baseline, so what the worker held from the start is not put down
 * to the check.
 */
#include "worker/lingering.hpp"

#include <sys/time.h>

#include <array>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "worker/proc_lines.hpp"

namespace vexa_harness {
namespace {

// /proc/self/timers lists each POSIX timer with an "ID:" line; a kernel built
// without it lists none.
std::uint32_t posix_timer_count() {
  std::uint32_t count = 0;
  static_cast<void>(for_each_line("/proc/self/timers", [&](std::string_view line) {
    if (line.starts_with("ID:")) ++count;
  }));
  return count;
}

// Looks at the time left, not the repeat interval: a one-shot timer that has already fired reads
// zero and is not counted.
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

Lingering lingering_now(std::uint32_t threads) {
  return Lingering{.threads = threads,
                   .interval_timers_armed = armed_interval_timers(),
                   .posix_timers = posix_timer_count()};
}

std::vector<std::string> lingering_notes(const Lingering& fresh, const Lingering& now) {
  std::vector<std::string> notes;
  constexpr const char* ended = "; the harness ended its worker";
  // The comparison also guards the unsigned subtraction, which would wrap to a huge number if the
  // count had fallen. Going from 1 to 3 gives "2 threads".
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
  // Disarmed timers are counted too, so this note does not say "armed".
  if (now.posix_timers > fresh.posix_timers) {
    notes.push_back(fmt::format(
        "the check left {}{}",
        counted(now.posix_timers - fresh.posix_timers, "POSIX timer", "POSIX timers"), ended));
  }
  return notes;
}

}  // namespace vexa_harness
