// The words of every failure that the harness, not the check, puts on a
// check: its worker died, stopped, ran past its time limit or lost its channel.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "reports/check_record.hpp"
#include "vexa_testkit/registration.hpp"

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

/// The failure of a check that did not end by itself (its worker died, was
/// killed, or lost its channel): `kind` and `message`, reported at the check's
/// name, with the case it was on as its one context line, "case 17".
[[nodiscard]] Failed failure_at_check(const vexa_testkit::Registration& registration,
                                      FailureKind kind, std::string message,
                                      std::optional<std::uint32_t> case_number);

/// Words that blame a check for writing into its worker's pipe to the harness.
[[nodiscard]] std::string garbled_channel_message();

/// Words that blame a check for replacing the worker's descriptor `fd`.
[[nodiscard]] std::string broken_channel_message(int fd);

/// Words that blame a check run in the harness's own process for replacing
/// `fd`, one of the descriptors the run held when the check started.
[[nodiscard]] std::string replaced_descriptor_message(int fd);

/// Why a check that let an exception other than a fault escape failed: "the
/// check threw an exception: " and what the exception says.
[[nodiscard]] std::string exception_message(std::string_view what);

/// Why a check that let something other than a std::exception escape failed.
[[nodiscard]] std::string unknown_exception_message();

/// Why a check registered as expected to fail failed: it passed.
[[nodiscard]] std::string unexpected_pass_message();

}  // namespace vexa_harness
