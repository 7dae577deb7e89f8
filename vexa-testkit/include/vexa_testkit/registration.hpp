// A check, the constant record that registers it with the harness, and the
// wrapper through which its result reaches the harness.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "vexa_testkit/case_run.hpp"
#include "vexa_testkit/error.hpp"

namespace vexa_testkit {

/// A check takes the run it is called for, whose settings its seeded cases
/// follow and where they leave what they did, and returns success or the error
/// that ended it; a failed assertion or an arithmetic fault stops it with a
/// `Fault` instead.
using Check = Result<void> (*)(CaseRun& run);

/// What a wrapper hands the harness: success, or the failure message.
using Outcome = std::expected<void, std::string>;
using Wrapper = Outcome (*)(CaseRun& run);

/// Where a check's name stands in its definition: lines and columns counted
/// from 1, the end one past the name's last character.
struct SourceSpan {
  const char* file = "";  ///< a literal: the harness keeps the pointer for the whole run
  std::uint32_t start_line = 0;
  std::uint32_t start_column = 0;
  std::uint32_t end_line = 0;
  std::uint32_t end_column = 0;
};

/// Where a check's name starts in its definition: the file, and the line and
/// column (counted from 1) of the name's first character.
struct NameStart {
  const char* file = "";  ///< a literal, as in `SourceSpan`
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

/// The span of `name` written on one line from `start`, the end one past its
/// last character. `name` is a check's registered path; its definition spells
/// only the last component, so that alone counts.
[[nodiscard]] constexpr SourceSpan name_span(NameStart start, std::string_view name) {
  const std::size_t separator = name.rfind("::");
  const std::string_view written =
      separator == std::string_view::npos ? name : name.substr(separator + 2);
  return {.file = start.file,
          .start_line = start.line,
          .start_column = start.column,
          .end_line = start.line,
          .end_column = start.column + static_cast<std::uint32_t>(written.size())};
}

enum class ExpectedOutcome { Success, Failure };

/// One check, fixed at build time; nothing is registered at run time.
struct Registration {
  std::string_view name;  ///< the check's path below the executable's namespace
  SourceSpan source;
  /// Hidden: run only when a selection names it (`[.]`), like `build_only`.
  bool skip = false;
  /// A check expected to fail carries the `[!shouldfail]` tag in listings.
  ExpectedOutcome expected = ExpectedOutcome::Success;
  bool build_only = false;
  Wrapper wrapper = nullptr;
  /// The seeded cases the check walks in a default run; 0 for a check without
  /// numbered cases. The harness checks `--case` and `--soak` against it
  /// before any check runs.
  std::uint32_t case_count = 0;
};

/// The registration of a unit test that is run and must pass, the only kind of
/// check this program has. Its source span is `name_span(start, name)`;
/// `case_count` is the number of seeded cases it walks, if it has any.
[[nodiscard]] constexpr Registration unit_test(std::string_view name, NameStart start,
                                               Wrapper wrapper, std::uint32_t case_count = 0) {
  Registration registration;
  registration.name = name;
  registration.source = name_span(start, name);
  registration.wrapper = wrapper;
  registration.case_count = case_count;
  return registration;
}

/// Turns a check's result into the harness's outcome. An error is written to
/// standard error (file descriptor 2) as one line in one write, "Error: " and
/// its debugging form, so that a harness capturing the descriptor files it
/// with the check; it becomes the failure message "the test returned a
/// termination value with a non-zero status code (1) which indicates a
/// failure", followed by the error's context lines.
[[nodiscard]] Outcome report_check_result(const Result<void>& result);

/// The wrapper of `check`: a plain function without state, as the registration
/// table needs, that hands `run` on to the check. A `Fault` passes through to
/// the harness.
template <Check check>
[[nodiscard]] Outcome check_wrapper(CaseRun& run) {
  return report_check_result(check(run));
}

/// True when the names of `table` are in ascending byte order, each once: the
/// order of a registration table, checked where the table is defined.
[[nodiscard]] constexpr bool sorted_by_name(std::span<const Registration* const> table) {
  return std::ranges::adjacent_find(table, [](const Registration* left, const Registration* right) {
           return !(left->name < right->name);
         }) == table.end();
}

namespace detail {

/// The column of a check's name in `VEXA_CHECK(path, name, cases)` written at
/// the start of its line: after "VEXA_CHECK(", the path (`path_size` counts
/// its terminating zero, as `sizeof` of its literal does) and ", ".
[[nodiscard]] constexpr std::uint32_t check_name_column(std::size_t path_size) {
  constexpr std::size_t opening = std::string_view("VEXA_CHECK(").size();
  constexpr std::size_t separator = std::string_view(", ").size();
  return static_cast<std::uint32_t>(opening + (path_size - 1) + separator + 1);
}

}  // namespace detail

}  // namespace vexa_testkit

/// Defines the check `name`, in the enclosing namespace `path` (its path below
/// the program's root namespace, such as `diagnostic::tests`), and its
/// registration, the constant `name##_registration`, which walks `cases`
/// seeded cases (0: none). The body follows, as a function's; it names the run
/// it is called for `case_run` (a `vexa_testkit::CaseRun&`) and hands it to its
/// case loop, or leaves it unused when it has no seeded cases:
///
///     VEXA_CHECK(tests, randomized_binding_values_follow_logical_slice_order, binding_cases) {
///       return detail::run_binding_cases(case_run, ...);
///     }
///
/// Written at the start of a line, on one line: the registration's position is
/// that line, and the name's columns follow from the macro's own spelling and
/// the name itself. The run's name is fixed, not a fourth argument: the longest
/// check's line would then pass the formatter's 100 columns and be broken in
/// two. Taking the check's address through `path` refuses a path that does not
/// lead to it.
#define VEXA_CHECK(path, name, cases)                                                            \
  inline ::vexa_testkit::Result<void> name(::vexa_testkit::CaseRun&);                            \
  inline constexpr ::vexa_testkit::Registration name##_registration = ::vexa_testkit::unit_test( \
      #path "::" #name,                                                                          \
      {__FILE__, __LINE__, ::vexa_testkit::detail::check_name_column(sizeof(#path))},            \
      &::vexa_testkit::check_wrapper<&path::name>, (cases));                                     \
  inline ::vexa_testkit::Result<void> name([[maybe_unused]] ::vexa_testkit::CaseRun& case_run)
