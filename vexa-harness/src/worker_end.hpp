// How the check a worker was running is reported when the worker ends in it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace vexa_harness {

/// Why a check whose worker ended with `wait_status` (as `waitpid` gives it)
/// failed: "the check stopped on signal SIGSEGV (segmentation fault)", or "the
/// check ended its process with exit status 0".
[[nodiscard]] std::string worker_end_message(int wait_status);

/// Why a check that ran past `limit` failed: "the check ran past its time
/// limit of 2 s".
/// Why a check whose worker stopped itself (SIGSTOP and its kin) failed:
/// "the check stopped its process with SIGSTOP".
[[nodiscard]] std::string stopped_process_message(int signal);

[[nodiscard]] std::string time_limit_message(std::chrono::seconds limit);

/// The line that names the case a check was on when it died, "case 17";
/// nothing when it was on none.
[[nodiscard]] std::optional<std::string> died_on_case_line(std::optional<std::uint32_t> number);

}  // namespace vexa_harness
