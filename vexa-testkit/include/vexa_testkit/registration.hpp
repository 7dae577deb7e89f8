// A check, the constant record that registers it with the harness, and the
// wrapper through which its result reaches the harness.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vexa_testkit/case_run.hpp"
#include "vexa_testkit/error.hpp"

namespace vexa_testkit {

/// A check, as a caller sees it: no arguments; it walks its default cases
/// and returns success or the error that ended it. A failed assertion or an
/// arithmetic fault stops it with a `Fault` instead.
using Check = Result<void> (*)();

/// The same check's entry for a harness: the run it is handed says how its
/// seeded cases are to run (replayed, soaked, sharded, shrunk) and takes back
/// what they did. The settings travel with the call, never in shared state.
using CaseCheck = Result<void> (*)(CaseRun& run);

/// What a wrapper hands the harness: success, or the failure message.
using Outcome = std::expected<void, std::string>;
/// A registration's callable: a plain function without arguments or state.
using Wrapper = Outcome (*)();
/// The harness's own way into a check with seeded cases.
using CaseWrapper = Outcome (*)(CaseRun& run);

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

/// Whether a check passes by passing or by failing.
enum class ExpectedOutcome {
  Success,  ///< it passes only if it returns success without stopping
  Failure,  ///< it passes only if it fails: returns an error or stops on an assertion or fault
};

/// What sort of test a registration is; only unit tests are run.
enum class CheckKind { UnitTest, IntegrationTest, DocTest, Unknown };

/// One check, fixed at build time; nothing is registered at run time.
struct Registration {
  std::string_view name;  ///< the check's path below the executable's namespace
  SourceSpan source;
  /// Skipped: run only when a selection names it (`[.]`); the message, if
  /// any, says why, in the listing.
  bool skip = false;
  std::optional<std::string_view> skip_message{};
  ExpectedOutcome expected = ExpectedOutcome::Success;
  /// Built and never run: listed, and reported as not run when selected.
  bool build_only = false;
  /// Expected not to build; as it did build, it is listed and never run.
  bool expected_build_failure = false;
  CheckKind kind = CheckKind::UnitTest;
  /// The check's wrapper: calls the check and turns its result into the
  /// harness's outcome.
  Wrapper wrapper = nullptr;

  // The harness's own fields, beyond what a registration holds for any
  // unit-test harness.

  /// The same check through its seeded-case entry, which the harness calls
  /// with the case settings of its command line; none for a check without
  /// one, which the harness calls through `wrapper`.
  CaseWrapper case_wrapper = nullptr;
  /// The seeded cases the check walks in a default run; 0 for a check without
  /// numbered cases. The harness checks `--case` and `--soak` against it
  /// before any check runs.
  std::uint32_t case_count = 0;
};

/// True for a registration that the harness may run: a unit test that is
/// neither build-only nor expected to fail its build.
[[nodiscard]] constexpr bool runnable(const Registration& check) {
  return check.kind == CheckKind::UnitTest && !check.build_only && !check.expected_build_failure;
}

/// The registration of a unit test that is run and must pass, the only kind of
/// check this program has, called through `wrapper` alone. Its source span is
/// `name_span(start, name)`.
[[nodiscard]] constexpr Registration unit_test(std::string_view name, NameStart start,
                                               Wrapper wrapper) {
  Registration registration;
  registration.name = name;
  registration.source = name_span(start, name);
  registration.wrapper = wrapper;
  return registration;
}

/// The same for a check with `case_count` seeded cases, which the harness
/// calls through `case_wrapper` with the case settings of its command line.
[[nodiscard]] constexpr Registration unit_test(std::string_view name, NameStart start,
                                               Wrapper wrapper, CaseWrapper case_wrapper,
                                               std::uint32_t case_count) {
  Registration registration = unit_test(name, start, wrapper);
  registration.case_wrapper = case_wrapper;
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

/// The wrapper of `check`: a plain function without arguments or state, as
/// the registration table needs. A `Fault` passes through to the harness.
template <Check check>
[[nodiscard]] Outcome check_wrapper() {
  return report_check_result(check());
}

/// The harness's wrapper of a check's seeded-case entry, which hands `run` on
/// to it.
template <CaseCheck check>
[[nodiscard]] Outcome case_wrapper(CaseRun& run) {
  return report_check_result(check(run));
}

/// A check's default run through its seeded-case entry: what its no-argument
/// form does.
template <CaseCheck check>
[[nodiscard]] Result<void> default_run() {
  CaseRun run;
  return check(run);
}

/// The registration of a unit test written as a seeded-case entry alone: its
/// wrapper runs the default cases, and the harness calls the entry.
template <CaseCheck check>
[[nodiscard]] constexpr Registration seeded_unit_test(std::string_view name, NameStart start,
                                                      std::uint32_t case_count) {
  return unit_test(name, start, &check_wrapper<&default_run<check>>, &case_wrapper<check>,
                   case_count);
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

/// Declares the check `name` of the enclosing namespace, as `VEXA_CHECK`
/// defines it: its no-argument form, its seeded-case entry and its
/// registration, for a header that the registration table includes.
#define VEXA_DECLARE_CHECK(name)                                             \
  [[nodiscard]] ::vexa_testkit::Result<void> name();                         \
  [[nodiscard]] ::vexa_testkit::Result<void> name(::vexa_testkit::CaseRun&); \
  extern const ::vexa_testkit::Registration name##_registration

/// Defines the check `name`, in the enclosing namespace `path` (its path below
/// the program's root namespace, such as `diagnostic::tests`), and its
/// registration, the constant `name##_registration`, which walks `cases`
/// seeded cases (0: none). The body follows, as a function's, written once: it
/// is the check's seeded-case entry, which names the run it is called for
/// `case_run` (a `vexa_testkit::CaseRun&`) and hands it to its case loop, or
/// leaves it unused when it has no seeded cases. The check's no-argument form,
/// `name()`, calls it with a default run:
///
///     VEXA_CHECK(tests, randomized_binding_values_follow_logical_slice_order, binding_cases) {
///       return detail::run_binding_cases(case_run, ...);
///     }
///
/// Written in a source file (the functions and the registration are defined
/// there, once), at the start of a line, on one line: the registration's
/// position is that line, and the name's columns follow from the macro's own
/// spelling and the name itself. The run's name is fixed, not a fourth
/// argument: the longest check's line would then pass the formatter's 100
/// columns and be broken in two. Taking the check's address through `path`
/// refuses a path that does not lead to it.
#define VEXA_CHECK(path, name, cases)                                                          \
  VEXA_DECLARE_CHECK(name);                                                                    \
  ::vexa_testkit::Result<void> name() { return ::vexa_testkit::default_run<&path::name>(); }   \
  constexpr ::vexa_testkit::Registration name##_registration = ::vexa_testkit::unit_test(      \
      #path "::" #name,                                                                        \
      {__FILE__, __LINE__, ::vexa_testkit::detail::check_name_column(sizeof(#path))},          \
      &::vexa_testkit::check_wrapper<&path::name>, &::vexa_testkit::case_wrapper<&path::name>, \
      (cases));                                                                                \
  ::vexa_testkit::Result<void> name([[maybe_unused]] ::vexa_testkit::CaseRun& case_run)
