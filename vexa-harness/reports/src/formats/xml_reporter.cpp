/*
 * Builds an XML document in Catch2's layout as a pugixml tree and turns it into text at the end.
 * The root holds one group, and the group holds a test case for each check in run order. In a test
 * case the outcome's element comes first, then an overall result with the success flag, the
 * duration and the captured output. One tally, taken after the checks, is written to both the
 * group and the root, which agree because the run has a single group.
 */
#include "formats/formats.hpp"

#include <variant>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "text/report_text.hpp"
#include "text/xml_output.hpp"

namespace vexa_harness {
namespace {

using detail::add_attribute;
using detail::Overloaded;

// The failure, or why the check has no result, before its overall result.
void add_outcome(pugi::xml_node testcase, const FinishedRun& run, const ReportedCheck& check) {
  // A passed check adds nothing here; its overall result alone says that it passed.
  std::visit(Overloaded{
                 [](const Passed&) {},
                 [&](const Failed& failure) {
                   pugi::xml_node element = testcase.append_child("Failure");
                   // This is the place of the failure, which can differ from the file and line on
                   // the enclosing test case, where the check is defined.
                   const detail::Place place = detail::failure_place(failure, *check.registration);
                   add_attribute(element, "filename", place.file);
                   add_attribute(element, "line", fmt::to_string(place.line));
                   detail::set_text(element, detail::failure_text(failure));
                 },
                 [&](const Stopped&) {
                   pugi::xml_node element = testcase.append_child("Stopped");
                   // The signal is optional, so its attribute is left out when the run names none;
                   // the note is written either way.
                   if (run.interrupted_by) {
                     add_attribute(element, "signal", detail::signal_name(*run.interrupted_by));
                   }
                   detail::set_text(element, detail::stopped_note(run.interrupted_by));
                 },
                 [&](const NotRun& not_run) {
                   detail::set_text(testcase.append_child("NotRun"), detail::not_run_note(not_run));
                 },
             },
             check.record.outcome);
}

// Catch2's totals: a passed check is one passed assertion, a failed check one
// failed assertion; a check that did not end asserted nothing.
void add_totals(pugi::xml_node parent, const detail::RunTally& tally) {
  // Both elements carry the same passed and failed counts, since each check stands for one
  // assertion. Only the second tells of checks that did not end: with 3 passed, 1 failed and 1
  // stopped, both say 3 and 1, and the second adds stopped="1".
  pugi::xml_node assertions = parent.append_child("OverallResults");
  add_attribute(assertions, "successes", fmt::to_string(tally.passed));
  add_attribute(assertions, "failures", fmt::to_string(tally.failed));
  add_attribute(assertions, "expectedFailures", "0");
  pugi::xml_node cases = parent.append_child("OverallResultsCases");
  add_attribute(cases, "successes", fmt::to_string(tally.passed));
  add_attribute(cases, "failures", fmt::to_string(tally.failed));
  add_attribute(cases, "expectedFailures", "0");
  // These two attributes appear only when they are not zero, so a run whose checks all passed or
  // failed has just the three above.
  if (tally.stopped != 0) add_attribute(cases, "stopped", fmt::to_string(tally.stopped));
  if (tally.not_run != 0) add_attribute(cases, "notRun", fmt::to_string(tally.not_run));
}

}  // namespace

std::string xml_report(const FinishedRun& run) {
  // This object owns the tree, and the nodes are handles into it, so it has to live until the text
  // has been made.
  pugi::xml_document document;
  pugi::xml_node root = detail::root_element(document, "Catch");
  add_attribute(root, "name", run.program);
  pugi::xml_node group = root.append_child("Group");
  add_attribute(group, "name", run.program);
  for (const ReportedCheck& check : run.checks) {
    pugi::xml_node testcase = group.append_child("TestCase");
    add_attribute(testcase, "name", check.registration->name);
    add_attribute(testcase, "filename", check.registration->source.file);
    add_attribute(testcase, "line", fmt::to_string(check.registration->source.start_line));
    add_outcome(testcase, run, check);
    pugi::xml_node result = testcase.append_child("OverallResult");
    // Only a passed check counts as a success here. One that was not run is "false" whatever its
    // reason, unlike in is_failure, which lets a check registered never to run pass.
    add_attribute(result, "success",
                  std::holds_alternative<Passed>(check.record.outcome) ? "true" : "false");
    // Catch2 writes durations as a stream writes a double.
    add_attribute(result, "durationInSeconds",
                  fmt::format("{:g}", detail::seconds(check.record.duration)));
    // Captured output hangs under the overall result, not directly under the test case, and an
    // empty stream gets no element.
    if (!check.record.captured_output.empty()) {
      detail::set_text(result.append_child("StdOut"), check.record.captured_output);
    }
    if (!check.record.captured_error.empty()) {
      detail::set_text(result.append_child("StdErr"), check.record.captured_error);
    }
  }
  const detail::RunTally tally = detail::tally(run);
  // The totals follow the last test case in the group, and the root's own totals follow the group.
  add_totals(group, tally);
  add_totals(root, tally);
  return detail::document_text(document);
}

}  // namespace vexa_harness
