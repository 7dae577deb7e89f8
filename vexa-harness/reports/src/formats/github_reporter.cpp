#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "formats/formats.hpp"
#include "text/report_text.hpp"

namespace vexa_harness {
namespace {

using detail::Overloaded;

// What the runner decodes: a command ends at its line's end, and a property's
// value at ',' or at the "::" before the message, so those characters, and
// the '%' that escapes them, stand as their escapes. The message may hold ','
// and ':' as they are.
enum class Field : bool { Message, Property };

std::string escaped(std::string_view text, Field field) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '%': out += "%25"; break;
      case '\r': out += "%0D"; break;
      case '\n': out += "%0A"; break;
      case ':': out += field == Field::Property ? "%3A" : ":"; break;
      case ',': out += field == Field::Property ? "%2C" : ","; break;
      default: out += c;
    }
  }
  return out;
}

void append_error(std::string& report, detail::Place place, std::string_view title,
                  std::string_view message) {
  report +=
      fmt::format("::error file={},line={},title={}::{}\n", escaped(place.file, Field::Property),
                  place.line, escaped(title, Field::Property), escaped(message, Field::Message));
}

// The annotation of a check that failed or was stopped; nothing for the others:
// a check not run is named by its check line, and the failure that stopped
// the run has its own annotation.
void append_annotation(std::string& report, const FinishedRun& run, const ReportedCheck& check) {
  const vexa_testkit::Registration& registration = *check.registration;
  std::visit(Overloaded{
                 [](const Passed&) {},
                 [&](const Failed& failure) {
                   append_error(report, detail::failure_place(failure, registration),
                                registration.name, detail::failure_text(failure));
                 },
                 [&](const Stopped&) {
                   append_error(report, detail::check_place(registration), registration.name,
                                detail::stopped_note(run.interrupted_by));
                 },
                 [](const NotRun&) {},
             },
             check.record.outcome);
}

}  // namespace

std::string github_report(const FinishedRun& run) {
  std::string report;
  for (const ReportedCheck& check : run.checks) append_annotation(report, run, check);
  for (const ReportedCheck& check : run.checks) {
    report += check_line(check, run.counts_cases, run.shard);
    report += '\n';
  }
  // One line: the interruption, when there was one, joins the total.
  report += compact_total(run);
  if (run.interrupted_by) report += "; " + detail::interruption(run.interrupted_by);
  report += ".\n";
  return report;
}

}  // namespace vexa_harness
