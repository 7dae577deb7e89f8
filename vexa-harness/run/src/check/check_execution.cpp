#include "check/check_execution.hpp"

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "check/failure_words.hpp"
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
  for (std::size_t at = text.find('\n'); at != std::string::npos;) {
    const std::size_t next = text.find('\n', at + 1);
    failed.context.push_back(text.substr(at + 1, next == std::string::npos ? next : next - at - 1));
    at = next;
  }
  return failed;
}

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
    // A check with seeded cases walks them as the command line asks; any
    // other is called as every caller calls it.
    const vexa_testkit::Outcome outcome = registration.case_wrapper != nullptr
                                              ? registration.case_wrapper(run)
                                              : registration.wrapper();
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
    return at_name(exception_message(exception.what()));
  } catch (...) {
    return at_name(unknown_exception_message());
  }
}

// A check expected to fail passes by failing in its own code: an error it
// returns, an assertion or fault that stops it, an exception. It fails by
// passing. Whatever ends its process is no failure it was written to meet, and
// is judged as any other check's (by the worker's supervisor).
CheckOutcome as_expected(const vexa_testkit::Registration& registration, CheckOutcome outcome) {
  if (registration.expected == vexa_testkit::ExpectedOutcome::Success) return outcome;
  if (std::holds_alternative<Failed>(outcome)) return Passed{};
  return Failed{.kind = FailureKind::Assertion,
                .message = unexpected_pass_message(),
                .context = {},
                .file = registration.source.file,
                .line = registration.source.start_line};
}

}  // namespace

CheckRecord run_check(const vexa_testkit::Registration& registration, std::uint32_t position,
                      const vexa_testkit::CaseSettings& settings) {
  CheckRecord record;
  record.check = position;
  vexa_testkit::CaseRun run{.settings = settings, .examined = std::nullopt};
  // Listed, and selected by name, but never called: a build-only check, one
  // expected not to build, or a test of a kind this harness does not run.
  if (!vexa_testkit::runnable(registration)) {
    record.outcome = NotRun{.reason = NotRunReason::NotRunnable};
    return record;
  }
  const auto start = std::chrono::steady_clock::now();
  record.outcome = outcome_of(registration, run);
  record.duration = std::chrono::steady_clock::now() - start;
  record.cases = run.examined;
  // The loop knows which of its cases failed; a failure outside it has none.
  if (Failed* failed = std::get_if<Failed>(&record.outcome); failed != nullptr && record.cases) {
    failed->case_number = record.cases->failed;
  }
  record.outcome = as_expected(registration, std::move(record.outcome));
  return record;
}

CheckRecord execute_check(const vexa_testkit::Registration& registration, std::uint32_t position,
                          const vexa_testkit::CaseSettings& settings, const OutputFiles& files) {
  files.clear();
  CheckRecord record;
  {
    const RedirectedOutput redirected(files);
    record = run_check(registration, position, settings);
  }
  record.captured_output = files.output_text();
  record.captured_error = files.error_text();
  return record;
}

}  // namespace vexa_harness
