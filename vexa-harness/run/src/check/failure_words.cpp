/*
 * Words the failures that a check's own assertions do not describe, from wait statuses, signal
 * numbers, descriptors, limits and exception texts. The functions keep no state and return plain
 * text, except failure_at_check, which wraps such a text in a Failed placed at the check's
 * registered source line.
 */
#include "check/failure_words.hpp"

#include <sys/wait.h>

#include <cctype>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "reports/signal_name.hpp"

namespace vexa_harness {

namespace {

// "SIGSEGV (segmentation fault)": the signal's name and its description in lower case.
std::string signal_description(int signal) {
  std::string name = signal_name(signal);
  // The description is null for a number that is no known signal; the name then stands alone,
  // since building a string from null is undefined.
  const char* const description = ::sigdescr_np(signal);
  if (description == nullptr) return name;
  std::string lower(description);
  // The cast to unsigned char matters because tolower is undefined for negative values other than
  // EOF, which a plain char can hold.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return fmt::format("{} ({})", name, lower);
}

}  // namespace

std::string worker_end_message(int wait_status) {
  // Expects the status of a process that has ended. Whatever was not killed by a signal is read as
  // an exit, so a status that reports a mere stop must not come here; stopped_process_message
  // takes that signal instead. An exit with code 3 gives "exit status 3".
  if (WIFSIGNALED(wait_status)) {
    return fmt::format("the check stopped on signal {}", signal_description(WTERMSIG(wait_status)));
  }
  return fmt::format("the check ended its process with exit status {}", WEXITSTATUS(wait_status));
}

std::string stopped_process_message(int signal) {
  return fmt::format("the check stopped its process with {}", signal_name(signal));
}

std::string time_limit_message(std::chrono::seconds limit) {
  return fmt::format("the check ran past its time limit of {} s", limit.count());
}

Failed failure_at_check(const vexa_testkit::Registration& registration, FailureKind kind,
                        std::string message, std::optional<std::uint32_t> case_number) {
  Failed failed{.kind = kind,
                .message = std::move(message),
                .context = {},
                .file = std::string(registration.source.file),
                .line = registration.source.start_line,
                .case_number = case_number};
  // The case is kept twice, as a number in the record and as a context line to print. Testing the
  // optional and not its value lets case 0 be shown too.
  if (case_number) failed.context.push_back(fmt::format("case {}", *case_number));
  return failed;
}

std::string garbled_channel_message() {
  return "the check wrote into its worker's pipe to the harness, which then carried no record";
}

std::string broken_channel_message(int fd) {
  switch (fd) {
    case 0: return "the check replaced its process's standard input (descriptor 0)";
    case 1:
      return "the check replaced its process's standard output (descriptor 1), which the "
             "harness captures";
    case 2:
      return "the check replaced its process's standard error (descriptor 2), which the "
             "harness captures";
    // Descriptors 0 to 2 have fixed meanings; any other number is described as the worker's pipe,
    // so the caller must pass no unrelated descriptor.
    default:
      return fmt::format(
          "the check replaced descriptor {}, its worker's pipe to the harness, so the worker "
          "could not report it",
          fd);
  }
}

std::string replaced_descriptor_message(int fd) {
  return fmt::format(
      "the check replaced descriptor {}, which the harness held for the run in this process, "
      "so what the run writes through it may be lost",
      fd);
}

std::string exception_message(std::string_view what) {
  return fmt::format("the check threw an exception: {}", what);
}

std::string unknown_exception_message() {
  return "the check threw an exception that is not a std::exception";
}

std::string unexpected_pass_message() {
  return "the check passed, but it is registered as expected to fail";
}

}  // namespace vexa_harness
