// What one run of a check left behind: the record a worker sends the harness,
// and the harness hands its reporters.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vexa_testkit/seeded_cases.hpp"

namespace vexa_harness {

/// The check returned success.
struct Passed {
  friend bool operator==(const Passed&, const Passed&) = default;
};

/// How a failed check ended.
enum class FailureKind {
  Assertion,  ///< a failed assertion or an arithmetic fault
  Error,      ///< the check returned an error
  Exception,  ///< an exception other than a fault escaped the check
  Signal,     ///< the worker running the check died on a signal (abort included)
  Exit,       ///< the check ended the worker process with exit or _exit
  Timeout,    ///< the check ran past its time limit and was killed
  Channel,    ///< the check replaced a descriptor through which the harness hears of it
};

/// The check failed: `message` (one or more lines), then `context` lines that
/// say where it was (its case, the smallest failing variant, the command that
/// replays it), reported at `file`:`line`.
struct Failed {
  FailureKind kind = FailureKind::Assertion;
  std::string message;
  std::vector<std::string> context;
  std::string file;
  std::uint32_t line = 0;
  /// The numbered case it failed on, or was on when its worker died.
  std::optional<std::uint32_t> case_number{};

  friend bool operator==(const Failed&, const Failed&) = default;
};

/// The run was interrupted (SIGINT, SIGTERM or SIGHUP) before the check ended.
struct Stopped {
  friend bool operator==(const Stopped&, const Stopped&) = default;
};

/// Why a selected check was not run.
enum class NotRunReason : std::uint8_t {
  /// The run stopped after its allowed number of failures (-a, -x) before the
  /// check started.
  FailureLimit,
  /// Its registration says it is never run: build-only, expected not to
  /// build, or of a kind other than a unit test.
  NotRunnable,
};

/// The check never started.
struct NotRun {
  NotRunReason reason = NotRunReason::FailureLimit;

  friend bool operator==(const NotRun&, const NotRun&) = default;
};

using CheckOutcome = std::variant<Passed, Failed, Stopped, NotRun>;

/// One finished (or abandoned) check.
struct CheckRecord {
  /// The check's place in the run's list of selected checks.
  std::uint32_t check = 0;
  CheckOutcome outcome;
  /// What the check, or a library it called, wrote to standard output.
  std::string captured_output;
  /// What it wrote to standard error, its "Error: " line among it.
  std::string captured_error;
  /// The check's own time: around its wrapper, or from its start to the
  /// moment its worker was seen to end.
  std::chrono::nanoseconds duration{};
  /// What its seeded cases did; nothing for a check without numbered cases,
  /// or one whose worker died.
  std::optional<vexa_testkit::CasesExamined> cases;

  friend bool operator==(const CheckRecord&, const CheckRecord&) = default;
};

/// True for an outcome that makes the run fail. A check registered never to
/// run passes over the run's verdict.
[[nodiscard]] constexpr bool is_failure(const CheckOutcome& outcome) {
  if (const NotRun* const not_run = std::get_if<NotRun>(&outcome)) {
    return not_run->reason != NotRunReason::NotRunnable;
  }
  return !std::holds_alternative<Passed>(outcome);
}

}  // namespace vexa_harness
