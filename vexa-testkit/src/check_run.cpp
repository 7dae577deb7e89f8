/*
 * Calls a check's wrapper once and turns whatever comes of it, a returned outcome, a Fault or any
 * other exception, into one alternative of `run.end`.
 */
#include "check_run.hpp"

#include "vexa_testkit/fault.hpp"

namespace vexa_testkit::detail {

CheckRun run_check(const Registration& registration, const CaseSettings& settings) {
  const auto start = std::chrono::steady_clock::now();
  CheckRun run;
  const ErrorLineCapture capture(run.error_lines);
  const CaseRunScope scope(settings, run.cases);
  try {
    const Outcome outcome = registration.wrapper();
    if (outcome) {
      run.end = Passed{};
    } else {
      run.end = Failed{outcome.error(), registration.source.file, registration.source.start_line};
    }
  } catch (const Fault& fault) {
    // A check stops at the assertion or fault that stopped it, not at its name.
    run.end = Failed{with_context(fault.message(), fault.context()), fault.where().file_name(),
                     fault.where().line()};
  } catch (...) {
    // The exception_ptr keeps the exception alive after this handler ends, so it can be rethrown
    // later, on another thread too.
    run.end = Escaped{std::current_exception()};
  }
  run.duration = std::chrono::steady_clock::now() - start;
  return run;
}

}  // namespace vexa_testkit::detail
