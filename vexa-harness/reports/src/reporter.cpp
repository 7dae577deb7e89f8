#include "reports/reporter.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace vexa_harness {
namespace {

// Its size follows its rows: a new reporter is one more row.
constexpr auto reporters = std::to_array<ReporterRow>({
    {"console", "plain text for a terminal, the default", &console_report},
    {"compact", "plain text, one line per result", &compact_report},
    {"junit", "JUnit XML, for CI", &junit_report},
    {"tap", "TAP, for prove and other TAP consumers", &tap_report},
    {"xml", "XML with every check and its outcome", &xml_report},
});

}  // namespace

std::span<const ReporterRow> reporter_table() { return reporters; }

std::vector<std::string_view> reporter_names() {
  std::vector<std::string_view> names;
  names.reserve(reporters.size());
  for (const ReporterRow& row : reporters) names.push_back(row.name);
  return names;
}

const ReporterRow* find_reporter(const std::optional<std::string>& name) {
  if (!name) return &reporters.front();
  const auto found = std::ranges::find(reporters, *name, &ReporterRow::name);
  return found == reporters.end() ? nullptr : &*found;
}

std::string reporters_listing() {
  const std::size_t width = std::ranges::max(reporters, {}, [](const ReporterRow& row) {
                              return row.name.size();
                            }).name.size();
  std::string text = "Available reporters:\n";
  for (const ReporterRow& row : reporters) {
    text += fmt::format("  {:<{}}  {}\n", row.name, width, row.description);
  }
  return text + "\n";
}

}  // namespace vexa_harness
