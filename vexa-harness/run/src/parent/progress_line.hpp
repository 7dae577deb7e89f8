// The line on standard error that shows a long run's running checks, rewritten
// in place, and erased before the report.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/interruptible_io.hpp"

namespace vexa_harness {

/// Where one running check is, as its beacon shows it.
struct CheckProgress {
  std::string_view name;
  /// False for a check without numbered cases: the line shows its name alone.
  bool numbered = true;
  /// The cases it has examined so far, the shard's own in a shard.
  std::uint32_t examined = 0;
  /// The cases it examines in all; nothing under a time budget.
  std::optional<std::uint32_t> total;
  std::chrono::nanoseconds running_for{};
  /// What remains of its time budget, if it has one.
  std::optional<std::chrono::nanoseconds> left;
};

/// The run at one moment.
struct ProgressSnapshot {
  /// Since the run started.
  std::chrono::nanoseconds elapsed{};
  std::uint32_t finished = 0;
  std::uint32_t checks = 0;
  std::vector<CheckProgress> running;
};

/// The text of the line, such as "1/3 done | blas_gemm_matches_scalar_reference
/// 1024/5120 cases 8123/s", each check by the last part of its name; cut to
/// `width` characters (the terminal's columns less one, so the cursor never
/// wraps: none at all on a terminal one column wide), or whole where no width
/// is known.
[[nodiscard]] std::string progress_text(const ProgressSnapshot& snapshot,
                                        std::optional<std::size_t> width);

/// Draws the line on `fd`, which the line owns while it is drawn: carriage
/// return, the text, erase to the end of the line. Writes that fail are
/// ignored: the line is decoration, never part of the run's verdict. It never
/// waits for a stream that cannot take it (a terminal stopped with Ctrl-S, a
/// slow pipe): a frame that does not fit is skipped, and the rest of one cut
/// short goes out before the next, so no frame is torn.
class ProgressLine {
 public:
  ProgressLine(int fd, InterruptibleIo& io) : fd_(fd), io_(&io) {}
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { erase(); }

  /// Draws `snapshot` once the run has lasted about a second (a shorter run
  /// leaves nothing to see), and then at most five times a second however
  /// often the supervisor wakes.
  void show(const ProgressSnapshot& snapshot);

  /// Erases the line, if one is drawn, leaving the cursor where it found it.
  void erase();

 private:
  /// Sends what is left of the last frame: true once nothing is.
  bool flush();

  int fd_;
  InterruptibleIo* io_;
  std::string unsent_;
  bool drawn_ = false;
  std::chrono::nanoseconds last_drawn_{};
};

}  // namespace vexa_harness
