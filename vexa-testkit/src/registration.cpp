#include "vexa_testkit/registration.hpp"

#include <iostream>

#include <fmt/format.h>

namespace vexa_testkit {

Outcome report_check_result(const Result<void>& result) {
  int status = 0;
  if (!result) {
    // One insertion of the whole line: the stream writes it in one piece, so it
    // does not interleave with other output, and a harness that captures
    // std::cerr files it with this check. A failed write is of no consequence.
    std::cerr << ("Error: " + debug_form(result.error()) + "\n");
    status = 1;
  }
  if (status == 0) return {};
  std::string failure = fmt::format(
      "the test returned a termination value with a non-zero status code ({}) which indicates "
      "a failure",
      status);
  for (const std::string& line : result.error().context()) failure += "\n" + line;
  return std::unexpected(std::move(failure));
}

}  // namespace vexa_testkit
