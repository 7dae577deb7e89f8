/*
 * Builds a JUnit document as a pugixml tree and turns it into text as the last step. A tally of
 * the run fills the suite's counts before any test case is added. Each check then becomes a test
 * case that holds an element for its outcome, unless it passed, followed by its captured output.
 * Elements and attributes appear in the document in the order in which they are added here, so
 * moving a call changes what readers see.
 */
#include "formats/formats.hpp"

#include <chrono>
#include <string_view>
#include <variant>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "text/report_text.hpp"
#include "text/xml_output.hpp"

namespace vexa_harness {
namespace {

using detail::add_attribute;
using detail::Overloaded;

// "2026-12-16T06:15:00Z": whole seconds in UTC, as JUnit readers expect.
std::string utc_timestamp(std::chrono::system_clock::time_point when) {
  // Rounding is down at both steps, so a fraction of a second is dropped and the day is the one
  // the second falls in, even for a time before 1970.
  const auto second = std::chrono::floor<std::chrono::seconds>(when);
  const auto day = std::chrono::floor<std::chrono::days>(second);
  const std::chrono::year_month_day date(day);
  // What is left after the day is taken away is the time since midnight, from 0 to 86399 seconds:
  // 22500 seconds gives 06:15:00.
  const std::chrono::hh_mm_ss time(second - day);
  // The calendar types convert to numbers only explicitly, hence the casts, which let the
  // zero-padded integer formats apply.
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     time.hours().count(), time.minutes().count(), time.seconds().count());
}

std::string_view failure_type(FailureKind kind) {
  // The switch has no default, so a compiler that warns of unhandled enumerators points here when
  // a FailureKind is added.
  switch (kind) {
    case FailureKind::Assertion: return "assertion";
    case FailureKind::Error: return "error";
    case FailureKind::Exception: return "exception";
    case FailureKind::Signal: return "signal";
    case FailureKind::Exit: return "exit";
    case FailureKind::Timeout: return "timeout";
    case FailureKind::Channel: return "channel";
  }
  // Only a cast makes other values.
  return "failure";
}

// The signal is optional in the run, so a stopped check without one still gets a message, the bare
// word "interrupted".
std::string interrupted(std::optional<int> signal) {
  if (!signal) return "interrupted";
  return fmt::format("interrupted by {}", detail::signal_name(*signal));
}

void add_outcome(pugi::xml_node testcase, const FinishedRun& run, const ReportedCheck& check) {
  std::visit(Overloaded{
                 [](const Passed&) {},
                 [&](const Failed& failure) {
                   pugi::xml_node element = testcase.append_child("failure");
                   // The attribute holds only the first line of the message; the element's text
                   // below carries the whole failure. An empty message has no first line, and
                   // calling front() on it would be undefined, hence the test.
                   const auto message = detail::lines(failure.message);
                   add_attribute(element, "message", message.empty() ? "" : message.front());
                   add_attribute(element, "type", failure_type(failure.kind));
                   detail::set_text(
                       element, fmt::format("FAILED:\n{}\nat {}\n", detail::failure_text(failure),
                                            detail::place_text(detail::failure_place(
                                                failure, *check.registration))));
                 },
                 [&](const Stopped&) {
                   // A stopped check is an "error" and a failed one a "failure", which is how the
                   // suite's two counts tell them apart.
                   pugi::xml_node element = testcase.append_child("error");
                   add_attribute(element, "message", interrupted(run.interrupted_by));
                   add_attribute(element, "type", "interrupted");
                 },
                 [&](const NotRun& not_run) {
                   add_attribute(testcase.append_child("skipped"), "message",
                                 fmt::format("not run: {}", detail::not_run_note(not_run)));
                 },
             },
             check.record.outcome);
}

}  // namespace

std::string junit_report(const FinishedRun& run) {
  // The nodes below are only handles into this document, which owns the tree, so it must outlive
  // them and the final conversion to text.
  pugi::xml_document document;
  pugi::xml_node suite = detail::root_element(document, "testsuites").append_child("testsuite");
  const detail::RunTally tally = detail::tally(run);
  add_attribute(suite, "name", run.program);
  // These counts must agree with the elements that add_outcome writes: errors with "error",
  // failures with "failure" and skipped with "skipped". Change a mapping in both places.
  add_attribute(suite, "errors", fmt::to_string(tally.stopped));
  add_attribute(suite, "failures", fmt::to_string(tally.failed));
  // "tests" right after "failures", where Catch2 wrote it and scripts look for it.
  add_attribute(suite, "tests", fmt::to_string(tally.total()));
  add_attribute(suite, "skipped", fmt::to_string(tally.not_run));
  add_attribute(suite, "hostname", run.hostname);
  add_attribute(suite, "time", fmt::format("{:.3f}", detail::seconds(run.elapsed)));
  add_attribute(suite, "timestamp", utc_timestamp(run.started));
  // The suite's properties come before its test cases, as JUnit readers expect;
  // the test cases keep their names, so a shard's history is the check's.
  if (run.shard) {
    pugi::xml_node property = suite.append_child("properties").append_child("property");
    add_attribute(property, "name", "shard");
    add_attribute(property, "value", fmt::format("{}/{}", run.shard->index, run.shard->count));
  }
  // Every test case shares this class name, so a program "demo" gives "demo.global".
  const std::string classname = run.program + ".global";
  for (const ReportedCheck& check : run.checks) {
    pugi::xml_node testcase = suite.append_child("testcase");
    add_attribute(testcase, "classname", classname);
    add_attribute(testcase, "name", check.registration->name);
    // Three decimals of a second stop at the millisecond, so a check of 0.4 ms shows "0.000".
    add_attribute(testcase, "time", fmt::format("{:.3f}", detail::seconds(check.record.duration)));
    add_attribute(testcase, "status", "run");
    add_outcome(testcase, run, check);
    // Silent checks get no element at all, rather than an empty one; the same holds for standard
    // error.
    if (!check.record.captured_output.empty()) {
      detail::set_text(testcase.append_child("system-out"), check.record.captured_output);
    }
    if (!check.record.captured_error.empty()) {
      detail::set_text(testcase.append_child("system-err"), check.record.captured_error);
    }
  }
  return detail::document_text(document);
}

}  // namespace vexa_harness
