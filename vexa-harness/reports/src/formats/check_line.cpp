/*
 * Builds the one line that names a check, with its outcome, run time and registered name, then its
 * shard and case count when these apply.
 */
#include "formats/formats.hpp"

#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "text/report_text.hpp"

namespace vexa_harness {

std::string check_line(const ReportedCheck& check, bool counts_cases,
                       std::optional<vexa_testkit::Shard> shard) {
  const std::string_view word =
      std::visit(detail::Overloaded{
                     [](const Passed&) { return std::string_view("PASSED"); },
                     [](const Failed&) { return std::string_view("FAILED"); },
                     [](const Stopped&) { return std::string_view("STOPPED"); },
                     [](const NotRun&) { return std::string_view("SKIPPED"); },
                 },
                 check.record.outcome);
  // The outcome fills seven columns and the time nine, so names line up: 0.933 becomes four spaces
  // and "0.933". A longer time widens its column and is never cut.
  std::string line =
      fmt::format("{:<7}{:9.3f} ms  {}", word, detail::milliseconds(check.record.duration),
                  check.registration->name);
  if (shard) line += fmt::format("  shard {}/{}", shard->index, shard->count);
  // A record can lack a count even when counts are asked for, so both are tested before the count
  // is read.
  if (counts_cases && check.record.cases) {
    line += fmt::format("  {} examined", detail::counted(check.record.cases->walked, "case"));
  }
  return line;
}

}  // namespace vexa_harness
