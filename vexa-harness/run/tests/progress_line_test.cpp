/*
 * Compares the text that `progress_text` makes of a `ProgressSnapshot` with the exact line
 * expected. The first test gives no width and varies the running checks, to pin down how names,
 * case counts, pace and time left are written. The second keeps one snapshot and varies the width,
 * to pin down where the line is cut. Both work on fixed durations and plain strings, so no clock
 * or terminal is involved.
 */
#include <catch2/catch.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "parent/progress_line.hpp"

using namespace vexa_harness;
using namespace std::chrono_literals;

TEST_CASE("the progress line names each running check with its cases and pace", "[progress]") {
  // Only the part of the name after the last "::" is shown. The pace is 1024 cases over 2 s,
  // 512/s.
  const CheckProgress counted{.name = "diagnostic::tests::randomized_blas_gemm",
                              .numbered = true,
                              .examined = 1024,
                              .total = 5120,
                              .running_for = 2s,
                              .left = std::nullopt};
  // Without a total the count stands alone, "300 cases". The pace is 300 over 1.5 s, 200/s, and
  // 8.1 s left is shown as 9 s.
  const CheckProgress timed{.name = "tests::binding",
                            .numbered = true,
                            .examined = 300,
                            .total = std::nullopt,
                            .running_for = 1500ms,
                            .left = 8100ms};
  // When `numbered` is false, neither count nor pace is shown, only the name.
  const CheckProgress unnumbered{.name = "fixture::passes",
                                 .numbered = false,
                                 .examined = 0,
                                 .total = std::nullopt,
                                 .running_for = 1s,
                                 .left = std::nullopt};
  const CheckProgress both[] = {counted, timed};
  struct Row {
    const char* what;
    std::chrono::nanoseconds elapsed;
    std::uint32_t finished;
    std::uint32_t checks;
    std::span<const CheckProgress> running;
    std::string_view text;
  };
  // The pace comes from the check's own `running_for`, not from the run's `elapsed`: the first row
  // has 1 s elapsed and would otherwise show 1024/s, and the second would show 150/s.
  const Row rows[] = {
      {"a check out of its total",
       1s,
       1,
       3,
       {&counted, 1},
       "1/3 done | randomized_blas_gemm 1024/5120 cases 512/s"},
      {"a check under a time budget, its time left rounded up",
       2s,
       0,
       1,
       {&timed, 1},
       "0/1 done | binding 300 cases 200/s 9s left"},
      {"a check without numbered cases", 2s, 0, 1, {&unnumbered, 1}, "0/1 done | passes"},
      {"two checks at once", 2s, 0, 2, both,
       "0/2 done | randomized_blas_gemm 1024/5120 cases 512/s | binding 300 cases 200/s 9s left"},
      {"nothing running", 2s, 3, 3, {}, "3/3 done"},
  };
  for (const Row& row : rows) {
    CAPTURE(row.what);
    const ProgressSnapshot snapshot{.elapsed = row.elapsed,
                                    .finished = row.finished,
                                    .checks = row.checks,
                                    .running = {row.running.begin(), row.running.end()}};
    // No width known: the whole line.
    CHECK(progress_text(snapshot, std::nullopt) == row.text);
  }
}

TEST_CASE("the progress line is cut to every width a terminal can have", "[progress]") {
  const CheckProgress counted{.name = "diagnostic::tests::randomized_blas_gemm",
                              .numbered = true,
                              .examined = 1024,
                              .total = 5120,
                              .running_for = 2s,
                              .left = std::nullopt};
  const ProgressSnapshot snapshot{.elapsed = 1s, .finished = 1, .checks = 3, .running = {counted}};
  // This line is 53 characters long, so the rows near its end try widths of 52 and 53.
  const std::string_view whole = "1/3 done | randomized_blas_gemm 1024/5120 cases 512/s";
  struct Row {
    const char* what;
    // No value and zero are opposites here: an unknown width leaves the line whole, a width of 0
    // leaves nothing of it.
    std::optional<std::size_t> width;
    std::string_view text;
  };
  // The width is the terminal's columns less one.
  const Row rows[] = {
      {"no width known: whole", std::nullopt, whole},
      {"one column: nothing", 0, ""},
      {"two columns: one character", 1, "1"},
      {"cut within a name", 20, "1/3 done | randomize"},
      {"one short of the line", whole.size() - 1, whole.substr(0, whole.size() - 1)},
      {"just wide enough", whole.size(), whole},
      {"wider than the line", 500, whole},
  };
  for (const Row& row : rows) {
    CAPTURE(row.what);
    CHECK(progress_text(snapshot, row.width) == row.text);
  }
}
