/*
 * Takes a snapshot of the process state that one check could pass on to the next, and compares two
 * of them. The caught mask read from the status file decides which signals are then asked for
 * their handlers, so that file is read first. Both snapshots need the same record descriptor,
 * because entries are compared by position.
 */
#include "worker/process_state.hpp"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstddef>

#include "worker/proc_lines.hpp"

namespace vexa_harness {
namespace {

// The number after a status line's "Name:" and its tabs, in `base`; 0 when
// there is none.
template <class Number>
Number field_value(std::string_view line, std::size_t name_size, int base) {
  std::string_view value = line.substr(name_size);
  while (!value.empty() && (value.front() == '\t' || value.front() == ' ')) value.remove_prefix(1);
  Number number = 0;
  // On a failed parse from_chars leaves the number as it was, hence the 0 set above.
  static_cast<void>(std::from_chars(value.data(), value.data() + value.size(), number, base));
  return number;
}

}  // namespace

int worker_record_fd() {
  constexpr rlim_t highest = 1023;
  rlimit files{};
  // A soft limit of 256 gives 255. An unlimited one compares as greater than 1023, so it never
  // reaches the cast to int.
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur > highest) {
    return static_cast<int>(highest);
  }
  // At least 4: a process always has room for standard input, output and error and one more.
  return static_cast<int>(std::max<rlim_t>(files.rlim_cur, 4) - 1);
}

void StatusFields::take(std::string_view line) {
  using namespace std::string_view_literals;
  // The sizes passed on, 7 and 8, are the name's length with its colon; the masks are hexadecimal,
  // the thread count decimal.
  if (line.starts_with("SigBlk:"sv)) {
    masks.blocked = field_value<std::uint64_t>(line, 7, 16);
  } else if (line.starts_with("SigIgn:"sv)) {
    masks.ignored = field_value<std::uint64_t>(line, 7, 16);
  } else if (line.starts_with("SigCgt:"sv)) {
    masks.caught = field_value<std::uint64_t>(line, 7, 16);
  } else if (line.starts_with("Threads:"sv)) {
    threads = field_value<std::uint32_t>(line, 8, 10);
  }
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
  // A file that cannot be read reads as empty, alike before and after a check.
  state.limits = empty_digest;
  static_cast<void>(for_each_piece("/proc/self/limits", [&](std::string_view piece) {
    state.limits = extend_digest(state.limits, piece);
  }));
  StatusFields status;
  static_cast<void>(
      for_each_line("/proc/self/status", [&](std::string_view line) { status.take(line); }));
  state.signal_masks = status.masks;
  state.threads = status.threads;
  std::size_t kept = 0;
  for (int signal = 1; signal < NSIG && signal <= 64; ++signal) {
    // Signal 15 is bit 14. Caught signals are packed from the front, at most 64 of them, so the
    // array cannot overflow.
    if ((status.masks.caught & (std::uint64_t{1} << (signal - 1))) == 0) continue;
    struct sigaction action{};
    // The C library can refuse signals it reserves for itself; the entry then keeps its number
    // with an empty handler.
    if (::sigaction(signal, nullptr, &action) != 0) action = {};
    state.handlers[kept++] = SignalHandler{.signal = signal,
                                           .handler = reinterpret_cast<void*>(action.sa_handler),
                                           .flags = action.sa_flags};
  }
  return state;
}

std::optional<int> replaced_fd(const WorkerState& before, const WorkerState& after) {
  for (std::size_t at = 0; at < before.numbers.size(); ++at) {
    // A descriptor closed in both snapshots compares equal; one closed or opened in between does
    // not.
    if (before.fds[at] != after.fds[at]) return before.numbers[at];
  }
  return std::nullopt;
}

bool changed(const WorkerState& before, const WorkerState& after) {
  // The optional is tested for holding a value, so descriptor 0 counts as replaced too.
  return replaced_fd(before, after) || before.limits != after.limits ||
         before.signal_masks != after.signal_masks || before.handlers != after.handlers;
}

}  // namespace vexa_harness
