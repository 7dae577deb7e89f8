// Catch2's reporters as the harness uses them: each check's own run time, and a
// line per check in the console and compact reports.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vexa_testkit::detail {

/// What the harness measured of one check: its run time, around the wrapper
/// (Catch2's own timer would also count the reporting), and in a soak run how
/// many cases it examined.
struct CheckFigures {
  double seconds = 0.0;
  std::optional<std::uint32_t> cases;
};

/// The figures of each check that has run, by name.
class RunLog {
 public:
  void record(std::string_view check, const CheckFigures& figures);
  /// Null for a check that has not run.
  [[nodiscard]] const CheckFigures* find(std::string_view check) const;

 private:
  std::map<std::string, CheckFigures, std::less<>> figures_;
};

/// The line that names a check with its outcome and run time, such as
/// "PASSED    0.933 ms  tests::randomized_binding_values_follow_logical_slice_order",
/// followed by "  1024 cases examined" when `cases` holds a count.
[[nodiscard]] std::string check_line(std::string_view check, bool passed, double seconds,
                                     std::optional<std::uint32_t> cases = std::nullopt);

/// `message` as Catch2's console report lays it out: wrapped at its console
/// width and indented by two. Defined beside Catch2's implementation, the only
/// place that has its text layout.
[[nodiscard]] std::string console_layout(const std::string& message);

/// Registers the harness's variant of the reporter that Catch2 knows as
/// `chosen` (console, compact, junit or xml), reading run figures from `log`,
/// and returns the name to run under; any other name comes back unchanged.
/// `log` must outlive the run.
[[nodiscard]] std::string harness_reporter(const std::string& chosen, const RunLog& log);

}  // namespace vexa_testkit::detail
