/*
 * Runs one check and turns the way it ends, by returning or by throwing, into a CheckRecord.
 * execute_check empties the captures, redirects the standard streams into them, calls run_check
 * and then reads back what was written. run_check times the check and attaches its case counts,
 * while outcome_of maps a returned error, a Fault or another exception to its kind of failure.
 */
#include "check_execution.hpp"

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "vexa_testkit/case_run.hpp"
#include "vexa_testkit/fault.hpp"

namespace vexa_harness {
namespace {

// The wrapper's failure text is its message, then the error's context lines.
Failed returned_error(const vexa_testkit::Registration& registration, const std::string& text) {
  Failed failed{.kind = FailureKind::Error,
                .message = text.substr(0, text.find('\n')),
                .context = {},
                .file = registration.source.file,
                .line = registration.source.start_line};
  // For "a\nbc\nd" the message is "a"; the first newline is at 1 and the next at 4, so substr(2,
  // 2) gives "bc", and the last pass takes "d" to the end. A text that ends in a newline adds an
  // empty last line.
  for (std::size_t at = text.find('\n'); at != std::string::npos;) {
    const std::size_t next = text.find('\n', at + 1);
    failed.context.push_back(text.substr(at + 1, next == std::string::npos ? next : next - at - 1));
    at = next;
  }
  return failed;
}

// Nothing the check throws as a C++ exception leaves this function, so run_check still fills in
// the duration and the cases after a throw.
CheckOutcome outcome_of(const vexa_testkit::Registration& registration,
                        vexa_testkit::CaseRun& run) {
  const auto at_name = [&](std::string message) {
    return Failed{.kind = FailureKind::Exception,
                  .message = std::move(message),
                  .context = {},
                  .file = registration.source.file,
                  .line = registration.source.start_line};
  };
  try {
    const vexa_testkit::Outcome outcome = registration.wrapper(run);
    if (outcome) return Passed{};
    return returned_error(registration, outcome.error());
  } catch (const vexa_testkit::Fault& fault) {
    // A check stops at the assertion or fault that stopped it, not at its name.
    return Failed{.kind = FailureKind::Assertion,
                  .message = fault.message(),
                  .context = fault.context(),
                  .file = fault.where().file_name(),
                  .line = fault.where().line()};
  } catch (const std::exception& exception) {
    return at_name(std::string("the check threw an exception: ") + exception.what());
  } catch (...) {
    return at_name("the check threw an exception that is not a std::exception");
  }
}

}  // namespace

CheckRecord run_check(const vexa_testkit::Registration& registration, std::uint32_t position,
                      const vexa_testkit::CaseSettings& settings) {
  CheckRecord record;
  record.check = position;
  // Held here rather than in outcome_of, so that what the wrapper stored in `examined` is still
  // readable when it ended by throwing.
  vexa_testkit::CaseRun run{.settings = settings, .examined = std::nullopt};
  const auto start = std::chrono::steady_clock::now();
  record.outcome = outcome_of(registration, run);
  record.duration = std::chrono::steady_clock::now() - start;
  record.cases = run.examined;
  // The loop knows which of its cases failed; a failure outside it has none.
  if (Failed* failed = std::get_if<Failed>(&record.outcome); failed != nullptr && record.cases) {
    failed->case_number = record.cases->failed;
  }
  return record;
}

CheckRecord execute_check(const vexa_testkit::Registration& registration, std::uint32_t position,
                          const vexa_testkit::CaseSettings& settings, const OutputFiles& files) {
  files.clear();
  CheckRecord record;
  {
    // The inner scope matters: the destructor flushes the C streams into the captures and puts the
    // real streams back. Reading the files before that would miss text still buffered.
    const RedirectedOutput redirected(files);
    record = run_check(registration, position, settings);
  }
  record.captured_output = files.output_text();
  record.captured_error = files.error_text();
  return record;
}

}  // namespace vexa_harness
