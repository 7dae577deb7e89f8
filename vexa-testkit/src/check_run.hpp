// One run of a registered check, recorded so that the harness can report it
// afterwards, on the thread that owns the report.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <variant>

#include "vexa_testkit/registration.hpp"
#include "vexa_testkit/seeded_cases.hpp"

namespace vexa_testkit::detail {

/// The wrapper returned success.
struct Passed {};

/// The wrapper returned a failure message, or the check stopped on a `Fault`:
/// `message` with its case lines, reported at `file`:`line`.
struct Failed {
  std::string message;
  const char* file = "";  ///< a literal or a `source_location` name: lives for the whole run
  std::uint32_t line = 0;
};

/// Anything else escaped the wrapper; the harness reports it as Catch2 reports
/// an unexpected exception.
struct Escaped {
  std::exception_ptr exception;
};

struct CheckRun {
  std::variant<Passed, Failed, Escaped> end;
  /// The "Error: " line the wrapper wrote, if any, to be written out where the
  /// report is made.
  std::string error_lines;
  /// The wrapper's own time, from the call to its return or stop.
  std::chrono::nanoseconds duration{};
  /// What the check's seeded cases did; nothing when it has none.
  std::optional<CasesExamined> cases;
};

/// Calls `registration`'s wrapper once, on the calling thread, its seeded cases
/// following `settings`, and records how it ended, what it wrote to standard
/// error and what its cases did.
[[nodiscard]] CheckRun run_check(const Registration& registration, const CaseSettings& settings);

}  // namespace vexa_testkit::detail
