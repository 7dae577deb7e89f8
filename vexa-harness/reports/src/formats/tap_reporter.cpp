#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "formats/formats.hpp"
#include "text/report_text.hpp"
#include "text/yaml_scalar.hpp"

namespace vexa_harness {
namespace {

using detail::Overloaded;
using detail::yaml_scalar;

// The failure's first line as the message, then every line of its text, its
// case and replay lines among them, one list item each; an empty text has an
// empty list, never none.
void append_block(std::string& report, std::string_view text) {
  const std::vector<std::string_view> all = detail::lines(text);
  report += fmt::format("  message: {}\n  lines:{}\n",
                        yaml_scalar(all.empty() ? std::string_view() : all.front()),
                        all.empty() ? " []" : "");
  for (const std::string_view line : all) {
    report += fmt::format("    - {}\n", yaml_scalar(line));
  }
}

// The test point of one check, with a YAML block for a check that did not pass.
void append_test_point(std::string& report, const FinishedRun& run, const ReportedCheck& check,
                       std::uint32_t number) {
  const vexa_testkit::Registration& registration = *check.registration;
  std::visit(
      Overloaded{
          [&](const Passed&) { report += fmt::format("ok {} - {}\n", number, registration.name); },
          [&](const Failed& failure) {
            report += fmt::format("not ok {} - {}\n  ---\n", number, registration.name);
            const std::string text = detail::failure_text(failure);
            append_block(report, text);
            report += fmt::format(
                "  severity: fail\n  at: {}\n  ...\n",
                yaml_scalar(detail::place_text(detail::failure_place(failure, registration))));
          },
          [&](const Stopped&) {
            report += fmt::format("not ok {} - {}\n  ---\n", number, registration.name);
            const std::string note = detail::stopped_note(run.interrupted_by);
            append_block(report, note);
            report += "  severity: interrupted\n  ...\n";
          },
          [&](const NotRun& not_run) {
            report += fmt::format("ok {} - {} # SKIP {}\n", number, registration.name,
                                  detail::not_run_note(not_run));
          },
      },
      check.record.outcome);
}

}  // namespace

std::string tap_report(const FinishedRun& run) {
  std::string report = fmt::format("TAP version 13\n1..{}\n", run.checks.size());
  std::uint32_t number = 0;
  for (const ReportedCheck& check : run.checks) append_test_point(report, run, check, ++number);
  if (run.interrupted_by) report += "Bail out! " + detail::interruption(run.interrupted_by) + '\n';
  return report;
}

}  // namespace vexa_harness
