// How a running check stops at once: a failed assertion or an arithmetic fault.
#pragma once

#include <exception>
#include <source_location>
#include <string>
#include <utility>
#include <vector>

namespace vexa_testkit {

/// `text` followed by each line of `context`, each on a line of its own: how a
/// failure's case lines reach the report.
[[nodiscard]] inline std::string with_context(std::string text,
                                              const std::vector<std::string>& context) {
  for (const std::string& line : context) {
    text += '\n';
    text += line;
  }
  return text;
}

/// A bug found while a check runs, never an outcome to handle: it travels as an
/// exception up to the harness, which reports `what()` at `where()` and fails
/// only the check that raised it. Unwinding releases what the check owns.
class Fault : public std::exception {
 public:
  Fault(std::string message, std::source_location where)
      : message_(std::move(message)), where_(where) {}

  [[nodiscard]] const char* what() const noexcept override { return message_.c_str(); }
  [[nodiscard]] const std::string& message() const noexcept { return message_; }
  [[nodiscard]] const std::source_location& where() const noexcept { return where_; }

  /// Lines that say where the check was when it stopped, such as
  /// "case 17: rows 3, columns 48", innermost first; reported after the message.
  [[nodiscard]] const std::vector<std::string>& context() const noexcept { return context_; }
  void add_context(std::string line) { context_.push_back(std::move(line)); }

 private:
  std::string message_;
  std::source_location where_;
  std::vector<std::string> context_;
};

}  // namespace vexa_testkit
