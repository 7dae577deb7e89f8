// Catch2's reporters as the harness uses them: each check's own run time, and a
// line per check in the console and compact reports.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vexa_testkit::detail {

/// The run time of each check that has run, by name, measured by the harness
/// around the wrapper: Catch2's own timer would also count the reporting. In a
/// soak run, also how many cases each check examined.
class RunTimes {
 public:
  void record(std::string_view check, std::chrono::nanoseconds duration);
  [[nodiscard]] std::optional<double> seconds(std::string_view check) const;

  void record_cases(std::string_view check, std::uint32_t examined);
  [[nodiscard]] std::optional<std::uint32_t> cases(std::string_view check) const;

 private:
  std::map<std::string, double, std::less<>> seconds_;
  std::map<std::string, std::uint32_t, std::less<>> cases_;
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
/// `chosen` (console, compact, junit or xml), reading run times from `times`,
/// and returns the name to run under; any other name comes back unchanged.
/// `times` must outlive the run.
[[nodiscard]] std::string harness_reporter(const std::string& chosen, const RunTimes& times);

}  // namespace vexa_testkit::detail
