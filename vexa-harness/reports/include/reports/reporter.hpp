// The reporters' table: each row names a report format and the function that
// turns a finished run into its text. The format functions themselves are
// private to the reports (src/formats/formats.hpp), so a new format rebuilds only them
// and the table.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reports/finished_run.hpp"

namespace vexa_harness {

/// One report format, as `-r` names it, `--list-reporters` describes it, and
/// its function writes it. A reporter reads the finished run only: it never
/// reaches back into the run.
struct ReporterRow {
  std::string_view name;
  std::string_view description;
  std::string (*report)(const FinishedRun& run);
};

/// The built-in reporters, the default first: the one place a reporter of
/// the harness is declared. A program with a format of its own passes these
/// rows with its own after them to `run_harness`.
[[nodiscard]] std::span<const ReporterRow> reporter_table();

/// The names of `table`, in its order.
[[nodiscard]] std::vector<std::string_view> reporter_names(std::span<const ReporterRow> table);

/// The row of `table` named `name`; its first, the default, when there is no
/// name; null when no row has the name, or the table is empty.
[[nodiscard]] const ReporterRow* find_reporter(std::span<const ReporterRow> table,
                                               const std::optional<std::string>& name);

/// What `--list-reporters` prints: each row's name and description.
[[nodiscard]] std::string reporters_listing(std::span<const ReporterRow> table);

}  // namespace vexa_harness
