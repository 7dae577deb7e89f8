#include "vexa_testkit/registration.hpp"

#include <iostream>

#include <fmt/format.h>

#include "vexa_testkit/fault.hpp"

namespace vexa_testkit {
namespace {

// Per thread, so that checks running at the same time each capture their own
// line; null while nothing captures.
thread_local std::string* captured_error_lines = nullptr;

}  // namespace

ErrorLineCapture::ErrorLineCapture(std::string& lines) : previous_(captured_error_lines) {
  captured_error_lines = &lines;
}

ErrorLineCapture::~ErrorLineCapture() { captured_error_lines = previous_; }

Outcome report_check_result(const Result<void>& result) {
  if (result) return {};
  std::string line = "Error: " + debug_form(result.error()) + "\n";
  if (captured_error_lines != nullptr) {
    *captured_error_lines += line;
  } else {
    // One insertion of the whole line: the stream writes it in one piece, so it
    // does not interleave with other output, and a harness that captures
    // std::cerr files it with this check. A failed write is of no consequence.
    std::cerr << line;
  }
  // A check that returned an error always ends with status 1.
  constexpr int failed_status = 1;
  return std::unexpected(with_context(
      fmt::format("the test returned a termination value with a non-zero status code ({}) which "
                  "indicates a failure",
                  failed_status),
      result.error().context()));
}

}  // namespace vexa_testkit
