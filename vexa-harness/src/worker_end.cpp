#include "worker_end.hpp"

#include <sys/wait.h>

#include <cctype>
#include <cstring>

#include <fmt/format.h>

namespace vexa_harness {

std::string signal_name(int signal) {
  const char* const abbreviation = ::sigabbrev_np(signal);
  const char* const description = ::sigdescr_np(signal);
  std::string name = abbreviation != nullptr ? fmt::format("SIG{}", abbreviation)
                                             : fmt::format("signal {}", signal);
  if (description == nullptr) return name;
  std::string lower(description);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return fmt::format("{} ({})", name, lower);
}

std::string worker_end_message(int wait_status) {
  if (WIFSIGNALED(wait_status)) {
    return fmt::format("the check stopped on signal {}", signal_name(WTERMSIG(wait_status)));
  }
  return fmt::format("the check ended its process with exit status {}", WEXITSTATUS(wait_status));
}

std::string stopped_process_message(int signal) {
  const char* const abbreviation = ::sigabbrev_np(signal);
  return abbreviation != nullptr
             ? fmt::format("the check stopped its process with SIG{}", abbreviation)
             : fmt::format("the check stopped its process with signal {}", signal);
}

std::string time_limit_message(std::chrono::seconds limit) {
  return fmt::format("the check ran past its time limit of {} s", limit.count());
}

std::optional<std::string> died_on_case_line(std::optional<std::uint32_t> number) {
  if (!number) return std::nullopt;
  return fmt::format("case {}", *number);
}

}  // namespace vexa_harness
