// The run's standard output and error: held open for the run, and written
// whole or the run fails.
#pragma once

#include <string_view>

#include "platform/interruptible_io.hpp"

namespace vexa_harness {

/// Whether standard output and error were open when the run started. A closed
/// one is held by /dev/null for the run, so no file the harness opens takes its
/// number and is written to by mistake; what goes there still counts as lost.
struct StandardStreams {
  bool output_open = true;
  bool error_open = true;
};

/// Notes which of the standard streams are open, and holds the closed ones.
[[nodiscard]] StandardStreams hold_standard_streams();

/// Writes to standard error through `io`; a closed or full one fails the run
/// rather than ending it on a signal, and an interrupt while it waits for room
/// ends what is left to write there.
class ErrorStream {
 public:
  ErrorStream(bool open, InterruptibleIo& io) : open_(open), io_(&io) {}
  void write(std::string_view text);
  void line(std::string_view text);
  [[nodiscard]] bool failed() const { return failed_; }

 private:
  bool open_;
  InterruptibleIo* io_;
  bool failed_ = false;
};

/// Says on `errors` that the report could not be written completely to `place`.
void report_lost(ErrorStream& errors, std::string_view place);

/// Writes `text` whole to standard output through `io`, or says on `errors`
/// that it could not be written completely there: false then.
[[nodiscard]] bool write_output(std::string_view text, const StandardStreams& streams,
                                InterruptibleIo& io, ErrorStream& errors);

}  // namespace vexa_harness
