/*
 * Feeds hand-made snapshots to `progress_text` and compares the whole line it returns. No clock or
 * terminal is involved: the times and the width are plain values in each row, so the results are
 * the same on every run.
 */
#include <catch2/catch.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "parent/progress_line.hpp"

using namespace vexa_harness;
using namespace std::chrono_literals;

TEST_CASE("the progress line names each running check with its cases and pace", "[progress]") {
  // The line shows only the part of the name after the last "::". The pace comes from the check's
  // own running time, 1024 cases / 2 s = 512/s; the row's elapsed 1 s would give 1024/s.
  const CheckProgress counted{.name = "diagnostic::tests::randomized_blas_gemm",
                              .numbered = true,
                              .examined = 1024,
                              .total = 5120,
                              .running_for = 2s,
                              .left = std::nullopt};
  // 300 cases in 1.5 s make 200/s, and 8.1 s left is shown as 9s.
  const CheckProgress timed{.name = "tests::binding",
                            .numbered = true,
                            .examined = 300,
                            .total = std::nullopt,
                            .running_for = 1500ms,
                            .left = 8100ms};
  const CheckProgress unnumbered{.name = "fixture::passes",
                                 .numbered = false,
                                 .examined = 0,
                                 .total = std::nullopt,
                                 .running_for = 1s,
                                 .left = std::nullopt};
  // The rows hold spans, which own nothing, so this array must outlive them.
  const CheckProgress both[] = {counted, timed};
  struct Row {
    const char* what;
    std::chrono::nanoseconds elapsed;
    std::uint32_t finished;
    std::uint32_t checks;
    std::span<const CheckProgress> running;
    // Zero means no limit. At 20, "1/3 done | " takes 11 characters and leaves 9 for "randomize";
    // at 17, "0/1 done | passes" fits exactly and stays whole.
    std::size_t width;
    std::string_view text;
  };
  const Row rows[] = {
      {"a check out of its total",
       1s,
       1,
       3,
       {&counted, 1},
       0,
       "1/3 done | randomized_blas_gemm 1024/5120 cases 512/s"},
      {"a check under a time budget, its time left rounded up",
       2s,
       0,
       1,
       {&timed, 1},
       0,
       "0/1 done | binding 300 cases 200/s 9s left"},
      {"a check without numbered cases", 2s, 0, 1, {&unnumbered, 1}, 0, "0/1 done | passes"},
      {"two checks at once", 2s, 0, 2, both, 0,
       "0/2 done | randomized_blas_gemm 1024/5120 cases 512/s | binding 300 cases 200/s 9s left"},
      {"cut to the terminal's width", 1s, 1, 3, {&counted, 1}, 20, "1/3 done | randomize"},
      {"a width it fits in", 2s, 0, 1, {&unnumbered, 1}, 17, "0/1 done | passes"},
      {"nothing running", 2s, 3, 3, {}, 0, "3/3 done"},
  };
  for (const Row& row : rows) {
    CAPTURE(row.what);
    const ProgressSnapshot snapshot{.elapsed = row.elapsed,
                                    .finished = row.finished,
                                    .checks = row.checks,
                                    .running = {row.running.begin(), row.running.end()}};
    CHECK(progress_text(snapshot, row.width) == row.text);
  }
}
