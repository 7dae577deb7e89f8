/*
 * Puts into words how a worker's end, stop or overrun failed its check; the functions only format
 * their arguments and act on no process.
 */
#include "worker_end.hpp"

#include <sys/wait.h>

#include <cctype>
#include <cstring>

#include <fmt/format.h>

#include "report_text.hpp"

namespace vexa_harness {

namespace {

// "SIGSEGV (segmentation fault)": the signal's name and its description in lower case.
std::string signal_description(int signal) {
  std::string name = detail::signal_name(signal);
  const char* const description = ::sigdescr_np(signal);
  // sigdescr_np gives null for a number that is no valid signal; the name then stands alone.
  if (description == nullptr) return name;
  std::string lower(description);
  // tolower is undefined for negative values, which a plain char can hold, so the cast comes
  // first.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return fmt::format("{} ({})", name, lower);
}

}  // namespace

std::string worker_end_message(int wait_status) {
  if (WIFSIGNALED(wait_status)) {
    return fmt::format("the check stopped on signal {}", signal_description(WTERMSIG(wait_status)));
  }
  // WEXITSTATUS has meaning only after a normal exit, so the status of a merely stopped process
  // must not come here.
  return fmt::format("the check ended its process with exit status {}", WEXITSTATUS(wait_status));
}

std::string stopped_process_message(int signal) {
  return fmt::format("the check stopped its process with {}", detail::signal_name(signal));
}

std::string time_limit_message(std::chrono::seconds limit) {
  return fmt::format("the check ran past its time limit of {} s", limit.count());
}

std::optional<std::string> died_on_case_line(std::optional<std::uint32_t> number) {
  if (!number) return std::nullopt;
  return fmt::format("case {}", *number);
}

}  // namespace vexa_harness
