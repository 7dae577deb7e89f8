// What can end a run before its report says how its checks went, and the exit
// status each kind of ending gives.
#pragma once

#include <cstdint>
#include <string>

namespace vexa_harness {

/// Where a run broke off.
enum class RunErrorKind : std::uint8_t {
  CommandLine,  ///< an option or value the harness does not take
  Selection,    ///< a selection that matches nothing, or case options that do not fit it
  ReportFile,   ///< the `-o` file cannot be opened
  Workers,      ///< no worker process, capture or board for the checks to run in
  Output,       ///< the report or a check's output could not be written whole
  Internal,     ///< an exception the harness did not expect
};

/// An error that ends a run, with the system's error number when a call
/// failed (0 otherwise) and the one line that standard error gets.
struct RunError {
  RunErrorKind kind = RunErrorKind::Internal;
  int error_number = 0;
  std::string text;
};

/// A run error of `kind` from the failed call that set `errno`: `what`, a
/// colon and the system's words for it.
[[nodiscard]] RunError system_error(RunErrorKind kind, std::string_view what);

}  // namespace vexa_harness
