// The in-memory files that stand in for standard output and standard error
// while a check runs, so what it writes is filed with it and never lands in
// the report.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "ledger/run_error.hpp"
#include "platform/unique_fd.hpp"

namespace vexa_harness {

class OutputFiles {
 public:
  /// Two new empty files, or why they could not be made.
  [[nodiscard]] static std::expected<OutputFiles, RunError> create();

  [[nodiscard]] int output() const { return output_.get(); }
  [[nodiscard]] int error() const { return error_.get(); }

  /// Empties both files. The harness reads them from the start, so what a
  /// check that died had written is still there to be read.
  void clear() const;

  /// What each file holds now, as `captured_text` keeps it.
  [[nodiscard]] std::string output_text() const;
  [[nodiscard]] std::string error_text() const;

 private:
  OutputFiles(UniqueFd output, UniqueFd error)
      : output_(std::move(output)), error_(std::move(error)) {}

  UniqueFd output_;
  UniqueFd error_;
};

/// How much of a check's standard output, and as much of its standard error,
/// the harness keeps: a check that floods either still gets a report in
/// bounded time and memory.
inline constexpr std::size_t captured_text_limit = std::size_t{1} << 20;

/// Empties the capture at `fd`, so that the next check's output starts it.
void empty_capture(int fd);

/// What the file at `fd` holds, from its start: whole up to
/// `captured_text_limit` bytes; past that its first and last halves of the
/// limit, with a line between them that says how many bytes of `stream` were
/// cut. Empty when the file is, or cannot be read.
[[nodiscard]] std::string captured_text(int fd, std::string_view stream);

/// While it lives, file descriptors 1 and 2 are `files`' two files; before and
/// after, the C streams are flushed, so nothing buffered crosses the boundary.
class RedirectedOutput {
 public:
  explicit RedirectedOutput(const OutputFiles& files);
  ~RedirectedOutput();
  RedirectedOutput(const RedirectedOutput&) = delete;
  RedirectedOutput& operator=(const RedirectedOutput&) = delete;

 private:
  UniqueFd saved_output_;
  UniqueFd saved_error_;
};

}  // namespace vexa_harness
