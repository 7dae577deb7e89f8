#include "session/report_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

namespace vexa_harness {
namespace {

// As many links as the kernel follows in one path before it calls them a loop.
constexpr int most_links = 40;
// Names a replacing report tries beside the old one before it gives up: far
// more than killed runs with one PID leave.
constexpr int most_names_beside = 10'000;

// "folder/" of "folder/name"; empty for a bare name.
std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// Where the symbolic link at `path` leads, or nothing when `path` is no link.
std::optional<std::string> next_link(const std::string& path) {
  struct stat entry{};
  if (::lstat(path.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return std::nullopt;
  std::array<char, PATH_MAX> buffer{};
  const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
  if (length < 0) return std::nullopt;
  std::string target(buffer.data(), static_cast<std::size_t>(length));
  // A relative link is read from its own folder.
  if (!target.starts_with('/')) target.insert(0, folder_of(path));
  return target;
}

// The file a path names once its symbolic links are followed, whether or not
// it is there yet: the report goes to that file, as a shell's `>` writes it,
// and the links stay. ELOOP when the links lead round in a loop.
std::expected<std::string, int> link_target(std::string path) {
  for (int followed = 0; followed <= most_links; ++followed) {
    std::optional<std::string> target = next_link(path);
    if (!target) return path;
    path = *std::move(target);
  }
  return std::unexpected(ELOOP);
}

// How often a run that finds the report's lock taken looks again.
constexpr int lock_retry_ms = 20;

// The number of this process's own descriptor that `path` names through
// /proc (/dev/stdout, /dev/fd/1, /proc/self/fd/1), if it names one. Read from
// the path, not from the file it opens: a descriptor closed at the start is
// held by /dev/null, which a path to /dev/null itself must not be taken for.
std::optional<int> descriptor_named(std::string path) {
  std::array<char, PATH_MAX> own{};
  if (::realpath("/proc/self/fd", own.data()) == nullptr) return std::nullopt;
  for (int followed = 0; followed <= most_links; ++followed) {
    const std::string folder = folder_of(path);
    std::array<char, PATH_MAX> real{};
    if (!folder.empty() && ::realpath(folder.c_str(), real.data()) != nullptr &&
        std::string_view(real.data()) == std::string_view(own.data())) {
      const std::string_view name = std::string_view(path).substr(folder.size());
      int number = 0;
      const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
      if (error == std::errc() && end == name.data() + name.size()) return number;
      return std::nullopt;
    }
    std::optional<std::string> target = next_link(path);
    if (!target) return std::nullopt;
    path = *std::move(target);
  }
  return std::nullopt;
}

// Standard output or error, when `file` is what that stream is open on.
std::optional<int> standard_stream_on(const struct stat& file) {
  for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat open_file{};
    if (::fstat(stream, &open_file) == 0 && open_file.st_dev == file.st_dev &&
        open_file.st_ino == file.st_ino) {
      return stream;
    }
  }
  return std::nullopt;
}

mode_t new_file_mode() {
  // The mode an open with O_CREAT and 0644 gives: the process's umask applies.
  // umask cannot fail: it only swaps the mask, here back to what it was.
  const mode_t mask = ::umask(0);
  static_cast<void>(::umask(mask));
  return static_cast<mode_t>(0644 & ~mask);
}

}  // namespace

std::expected<ReportFile, RunError> ReportFile::open(const std::optional<std::string>& path,
                                                     const StandardStreams& streams,
                                                     InterruptibleIo& io) {
  ReportFile report;
  report.closed_ = !streams.output_open;
  if (!path) return report;
  report.place_ = fmt::format("'{}'", *path);
  // The caller closed that stream: the report is lost there, as it is on
  // standard output when that was closed.
  const std::optional<int> named = descriptor_named(*path);
  report.closed_ = (named == STDOUT_FILENO && !streams.output_open) ||
                   (named == STDERR_FILENO && !streams.error_open);
  if (report.closed_) return report;
  const auto refused = [&](int error) {
    return std::unexpected(RunError{
        .kind = RunErrorKind::ReportFile,
        .error_number = error,
        .text = fmt::format("cannot open the report file '{}': {}", *path, std::strerror(error))});
  };

  struct stat existing{};
  const bool exists = ::stat(path->c_str(), &existing) == 0;
  if (exists) {
    if (const std::optional<int> stream = standard_stream_on(existing)) {
      // The caller's own stream (/dev/stdout, /dev/fd/2, the file it goes
      // to): the report follows what the caller wrote there, where the stream
      // stands or at its end when it appends; a file renamed over it would
      // take the caller's lines with it.
      report.file_.reset(::fcntl(*stream, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
      if (!report.file_.is_open()) return refused(errno);
      return report;
    }
    if (!S_ISREG(existing.st_mode)) {
      // A device or a pipe has no place to rename into: it gets the report as
      // it is written. A FIFO waits for its reader, or for a signal.
      std::expected<UniqueFd, int> opened =
          io.open_for_writing(path->c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (!opened) return refused(opened.error());
      report.file_ = *std::move(opened);
      return report;
    }
  }

  const std::expected<std::string, int> target = link_target(*path);
  if (!target) return refused(target.error());
  const std::string folder = folder_of(*target);
  const mode_t mode = exists ? existing.st_mode & 07777 : new_file_mode();
  // A file without a name until it is whole: a run killed before then leaves
  // nothing behind.
  report.file_.reset(
      ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  if (report.file_.is_open()) {
    report.final_path_ = *target;
    report.ending_ = Ending::Name;
    // The mode the file was made with went through the umask; the old file's
    // stands. Should the change be refused, the report keeps the umask's mode.
    static_cast<void>(::fchmod(report.file_.get(), mode));
    return report;
  }
  // A folder that takes no file without a name (one the run may not write,
  // a file system without them) may still hold a report the run can write:
  // the new one goes over it from its start. The caller writes the report
  // only once it is whole, so the old one stands until then.
  report.file_.reset(::open(target->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  if (!report.file_.is_open()) return refused(errno);
  report.ending_ = Ending::Cut;
  return report;
}

ReportFile::~ReportFile() {
  // A name that could not be removed is left for the user; the run's result stands.
  if (!temporary_path_.empty()) static_cast<void>(::unlink(temporary_path_.c_str()));
}

int ReportFile::fd() const { return file_.is_open() ? file_.get() : STDOUT_FILENO; }

bool ReportFile::write(std::string_view text, InterruptibleIo& io) {
  if (closed_) return false;
  if (ending_ == Ending::Cut) {
    // Held until the file is cut and closed; another run's lock is waited
    // out beside the signals, and an interrupt ends the wait with the report lost.
    for (;;) {
      if (::flock(file_.get(), LOCK_EX | LOCK_NB) == 0) break;
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK || !io.wait(lock_retry_ms)) return false;
    }
  }
  return io.write_all(fd(), text);
}

bool ReportFile::finish() {
  if (!file_.is_open()) return true;
  switch (ending_) {
    case Ending::Close: return ::close(file_.release()) == 0;
    case Ending::Cut: {
      // What the old report had past the new one's end goes.
      const off_t length = ::lseek(file_.get(), 0, SEEK_CUR);
      const bool cut = length >= 0 && ::ftruncate(file_.get(), length) == 0;
      return ::close(file_.release()) == 0 && cut;
    }
    case Ending::Name: break;
  }
  // Gives the open file, which has no name yet, the name `path`; refused
  // (EEXIST) where a file has it already.
  const std::string open_file = fmt::format("/proc/self/fd/{}", file_.get());
  const auto name_as = [&](const std::string& path) {
    return ::linkat(AT_FDCWD, open_file.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
  };
  // Where there is no report yet, the file takes the report's name in one
  // step and no other name is ever made: a run killed at any moment leaves
  // nothing behind.
  if (name_as(final_path_)) {
    if (::close(file_.release()) == 0) return true;
    // A file system that reports a lost write only when the file is closed:
    // no report rather than part of one. What cannot be removed is the user's.
    static_cast<void>(::unlink(final_path_.c_str()));
    return false;
  }
  if (errno != EEXIST) return false;
  // A report is there already, and no call renames a file without a name over
  // another: the file takes a name beside the report, then the report's own in
  // one step, so a reader sees the old file or the whole new one. A run killed
  // (SIGKILL) between the two steps leaves the whole new report beside the old
  // one, named .NAME.PID; the next name free of .NAME.PID.1, .NAME.PID.2, ...
  // where a killed run with the same PID (every run in a container is PID 1)
  // left that one.
  const std::size_t name = final_path_.rfind('/') + 1;  // 0 without a folder
  const std::string beside = fmt::format("{}.{}.{}", std::string_view(final_path_).substr(0, name),
                                         std::string_view(final_path_).substr(name), ::getpid());
  for (int taken = 0; temporary_path_.empty(); ++taken) {
    if (taken == most_names_beside) return false;
    std::string temporary = taken == 0 ? beside : fmt::format("{}.{}", beside, taken);
    if (name_as(temporary)) {
      temporary_path_ = std::move(temporary);
    } else if (errno != EEXIST) {
      return false;
    }
  }
  if (::close(file_.release()) != 0) return false;
  if (::rename(temporary_path_.c_str(), final_path_.c_str()) != 0) return false;
  temporary_path_.clear();
  return true;
}

}  // namespace vexa_harness
