#include "vexa_testkit/registration.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

#include <fmt/format.h>

#include "vexa_testkit/fault.hpp"

namespace vexa_testkit {
namespace {

// One write(2) of the whole line: it reaches the descriptor in one piece, never
// interleaved with other output. A pipe or file may still take less; the rest
// follows. A failed write is of no consequence to the check's outcome.
void write_error_line(const std::string& line) {
  const char* next = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t written = ::write(STDERR_FILENO, next, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    next += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace

Outcome report_check_result(const Result<void>& result) {
  if (result) return {};
  write_error_line("Error: " + debug_form(result.error()) + "\n");
  // A check that returned an error always ends with status 1.
  constexpr int failed_status = 1;
  return std::unexpected(with_context(
      fmt::format("the test returned a termination value with a non-zero status code ({}) which "
                  "indicates a failure",
                  failed_status),
      result.error().context()));
}

}  // namespace vexa_testkit
