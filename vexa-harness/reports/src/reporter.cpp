/*
 * Keeps the fixed table of report formats and answers questions about such a table: its names, the
 * row for a requested name, and a printable listing. Apart from the accessor of the fixed table,
 * the functions take the rows as a span, so they work on whatever table they are given. Row order
 * carries meaning, because the first row is the default.
 */
#include "reports/reporter.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "formats/formats.hpp"

namespace vexa_harness {
namespace {

// Its size follows its rows: a new reporter is one more row.
constexpr auto reporters = std::to_array<ReporterRow>({
    {"console", "plain text for a terminal, the default", &console_report},
    {"compact", "plain text, one line per result", &compact_report},
    {"junit", "JUnit XML, for CI", &junit_report},
    {"tap", "TAP, for prove and other TAP consumers", &tap_report},
    {"xml", "XML with every check and its outcome", &xml_report},
    {"github", "GitHub Actions annotations, then one line per check", &github_report},
});

}  // namespace

std::span<const ReporterRow> reporter_table() { return reporters; }

std::vector<std::string_view> reporter_names(std::span<const ReporterRow> table) {
  std::vector<std::string_view> names;
  names.reserve(table.size());
  for (const ReporterRow& row : table) names.push_back(row.name);
  return names;
}

// Null means either an empty table or a name that no row has; the match is exact, case included.
// The result points into the caller's rows.
const ReporterRow* find_reporter(std::span<const ReporterRow> table,
                                 const std::optional<std::string>& name) {
  if (table.empty()) return nullptr;
  // The default goes by position, so putting another row first changes it.
  if (!name) return &table.front();
  const auto found = std::ranges::find(table, *name, &ReporterRow::name);
  return found == table.end() ? nullptr : &*found;
}

std::string reporters_listing(std::span<const ReporterRow> table) {
  std::size_t width = 0;
  // The longest name sets the column: with "compact" at 7 characters, "tap" is padded by four
  // spaces before the two-space gap.
  for (const ReporterRow& row : table) width = std::max(width, row.name.size());
  std::string text = "Available reporters:\n";
  for (const ReporterRow& row : table) {
    text += fmt::format("  {:<{}}  {}\n", row.name, width, row.description);
  }
  return text + "\n";
}

}  // namespace vexa_harness
