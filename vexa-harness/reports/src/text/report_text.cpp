/*
 * Turns the pieces of a finished run into the counts, phrases and source places that reports
 * print. The functions keep no state between calls. The notes build on one another: the one for a
 * stopped check extends the one for an interrupted run, which names its signal when one is known.
 * A place and the split lines are views, so the strings they came from must outlive them.
 */
#include "text/report_text.hpp"

#include <string.h>  // NOLINT(modernize-deprecated-headers): sigabbrev_np is a GNU extension <cstring> does not declare

#include <variant>

#include <fmt/format.h>

#include "reports/signal_name.hpp"

namespace vexa_harness::detail {

// The visitor has one lambda per outcome and no catch-all, so each check raises exactly one
// counter and the total equals the number of checks.
RunTally tally(const FinishedRun& run) {
  RunTally counts;
  for (const ReportedCheck& check : run.checks) {
    std::visit(Overloaded{
                   [&](const Passed&) { ++counts.passed; },
                   [&](const Failed&) { ++counts.failed; },
                   [&](const Stopped&) { ++counts.stopped; },
                   [&](const NotRun&) { ++counts.not_run; },
               },
               check.record.outcome);
  }
  return counts;
}

std::string counted(std::uint32_t count, std::string_view noun) {
  return fmt::format("{} {}{}", count, noun, count == 1 ? "" : "s");
}

double seconds(std::chrono::nanoseconds duration) {
  // A floating-point count keeps the fraction: 12,300,000 ns gives 0.0123, where a cast to whole
  // seconds would give 0.
  return std::chrono::duration<double>(duration).count();
}

double milliseconds(std::chrono::nanoseconds duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// "a\n\nb" gives "a", "" and "b"; "a\n" gives only "a", because nothing is left after the newline;
// empty text gives no lines.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> result;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    result.push_back(text.substr(0, end));
    // The last line had no newline. Going on would add 1 to npos, which wraps to 0, so nothing
    // would be removed and the loop would not end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return result;
}

std::string failure_text(const Failed& failure) {
  std::string text = failure.message;
  for (const std::string& line : failure.context) {
    text += '\n';
    text += line;
  }
  return text;
}

Place failure_place(const Failed& failure, const vexa_testkit::Registration& registration) {
  if (failure.file.empty()) return check_place(registration);
  return {.file = failure.file, .line = failure.line};
}

Place check_place(const vexa_testkit::Registration& registration) {
  return {.file = registration.source.file, .line = registration.source.start_line};
}

std::string place_text(Place place) { return fmt::format("{}:{}", place.file, place.line); }

// The qualification matters: an unqualified call would find this very function and recurse without
// end.
std::string signal_name(int signal) { return vexa_harness::signal_name(signal); }

std::string interruption(std::optional<int> signal) {
  if (!signal) return "the run was interrupted";
  return fmt::format("the run was interrupted by {}", signal_name(*signal));
}

std::string stopped_note(std::optional<int> signal) {
  return interruption(signal) + " before the check ended";
}

std::string_view not_run_note(const NotRun& not_run) {
  switch (not_run.reason) {
    case NotRunReason::FailureLimit:
      return "the run reached its allowed number of failures before the check started";
    case NotRunReason::NotRunnable: return "the check is registered to be built and never run";
  }
  // Only a cast makes other values.
  return "the check was not run";
}

}  // namespace vexa_harness::detail
