#include "session/standard_streams.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

namespace vexa_harness {
namespace {

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

}  // namespace

StandardStreams hold_standard_streams() {
  StandardStreams streams{.output_open = is_open(STDOUT_FILENO),
                          .error_open = is_open(STDERR_FILENO)};
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (is_open(fd)) continue;
    // Should /dev/null not open, the number stays closed and the stream
    // counts as closed; dup2 onto a closed number cannot fail.
    const int held = ::open("/dev/null", O_RDWR);
    if (held >= 0 && held != fd) {
      static_cast<void>(::dup2(held, fd));
      static_cast<void>(::close(held));
    }
  }
  return streams;
}

void ErrorStream::write(std::string_view text) {
  if (text.empty()) return;
  // Once an interrupt cut a write short, the rest would only hold the run up.
  if (!open_ || (io_->interrupted_by() && failed_) || !io_->write_all(STDERR_FILENO, text)) {
    failed_ = true;
  }
}

void ErrorStream::line(std::string_view text) { write(fmt::format("{}\n", text)); }

void report_lost(ErrorStream& errors, std::string_view place) {
  errors.line(fmt::format("the report could not be written completely to {}", place));
}

bool write_output(std::string_view text, const StandardStreams& streams, InterruptibleIo& io,
                  ErrorStream& errors) {
  if (!streams.output_open || !io.write_all(STDOUT_FILENO, text)) {
    report_lost(errors, "standard output");
    return false;
  }
  return true;
}

}  // namespace vexa_harness
