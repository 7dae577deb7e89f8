#include "check/output_files.hpp"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

namespace vexa_harness {
namespace {

// Reads `size` bytes at `offset`, fewer when the file ends sooner.
std::string read_at(int fd, off_t offset, std::size_t size) {
  std::string text(size, '\0');
  std::size_t read = 0;
  while (read < text.size()) {
    const ssize_t got =
        ::pread(fd, text.data() + read, text.size() - read, offset + static_cast<off_t>(read));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    read += static_cast<std::size_t>(got);
  }
  text.resize(read);
  return text;
}

// The line that says the caller's file-size limit stopped a capture at
// `size` bytes, or nothing when it did not: the run ignores SIGXFSZ, so a
// check that writes past the limit goes on, and what it wrote after is lost.
std::string cut_by_file_size_limit(std::size_t size, std::string_view stream) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      size < limit.rlim_cur) {
    return {};
  }
  return fmt::format(
      "\n[the file-size limit of the run (ulimit -f) stopped this check's {} at {} bytes; the "
      "rest is lost]\n",
      stream, size);
}

}  // namespace

std::expected<OutputFiles, RunError> OutputFiles::create() {
  UniqueFd output(::memfd_create("check-output", MFD_CLOEXEC));
  UniqueFd error(::memfd_create("check-error", MFD_CLOEXEC));
  if (!output.is_open() || !error.is_open()) {
    return std::unexpected(
        system_error(RunErrorKind::Workers, "cannot make a file for a check's output"));
  }
  return OutputFiles(std::move(output), std::move(error));
}

void empty_capture(int fd) {
  // The worker's own in-memory files, which it sees unchanged before it takes
  // another check (worker_state.cpp); emptying them cannot fail.
  static_cast<void>(::ftruncate(fd, 0));
  static_cast<void>(::lseek(fd, 0, SEEK_SET));
}

void OutputFiles::clear() const {
  empty_capture(output());
  empty_capture(error());
}

std::string OutputFiles::output_text() const { return captured_text(output(), "standard output"); }
std::string OutputFiles::error_text() const { return captured_text(error(), "standard error"); }

std::string captured_text(int fd, std::string_view stream) {
  struct stat status{};
  if (::fstat(fd, &status) != 0 || status.st_size <= 0) return {};
  const auto size = static_cast<std::size_t>(status.st_size);
  if (size <= captured_text_limit) {
    return read_at(fd, 0, size) + cut_by_file_size_limit(size, stream);
  }
  // The start says what the check was doing, the end where it stopped.
  const std::size_t half = captured_text_limit / 2;
  const std::size_t cut = size - 2 * half;
  return fmt::format(
      "{}\n[the harness cut {} bytes of this check's {} here, keeping the first and "
      "last {} KiB]\n{}",
      read_at(fd, 0, half), cut, stream, half / 1024,
      read_at(fd, static_cast<off_t>(size - half), half));
}

RedirectedOutput::RedirectedOutput(const OutputFiles& files)
    : saved_output_(::dup(STDOUT_FILENO)), saved_error_(::dup(STDERR_FILENO)) {
  static_cast<void>(std::fflush(nullptr));
  // dup2 fails only on a descriptor that is not open, and both are the
  // captures this run holds open; a failed flush has lost only what it had.
  static_cast<void>(::dup2(files.output(), STDOUT_FILENO));
  static_cast<void>(::dup2(files.error(), STDERR_FILENO));
}

RedirectedOutput::~RedirectedOutput() {
  static_cast<void>(std::fflush(nullptr));
  // A descriptor that was closed before stays closed. The saved copies are
  // open, so putting them back cannot fail.
  if (saved_output_.is_open()) {
    static_cast<void>(::dup2(saved_output_.get(), STDOUT_FILENO));
  } else {
    static_cast<void>(::close(STDOUT_FILENO));
  }
  if (saved_error_.is_open()) {
    static_cast<void>(::dup2(saved_error_.get(), STDERR_FILENO));
  } else {
    static_cast<void>(::close(STDERR_FILENO));
  }
}

}  // namespace vexa_harness
