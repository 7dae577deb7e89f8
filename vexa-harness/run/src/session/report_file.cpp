#include "session/report_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

namespace vexa_harness {
namespace {

// The file a path names, through any symbolic links: the report replaces the
// file, not the link to it.
std::string resolved(const std::string& path) {
  std::array<char, PATH_MAX> buffer{};
  if (::realpath(path.c_str(), buffer.data()) == nullptr) return path;
  return buffer.data();
}

mode_t new_file_mode() {
  // The mode an open with O_CREAT and 0644 gives: the process's umask applies.
  // umask cannot fail: it only swaps the mask, here back to what it was.
  const mode_t mask = ::umask(0);
  static_cast<void>(::umask(mask));
  return static_cast<mode_t>(0644 & ~mask);
}

}  // namespace

std::expected<ReportFile, std::string> ReportFile::open(const std::optional<std::string>& path) {
  ReportFile report;
  if (!path) return report;
  report.place_ = fmt::format("'{}'", *path);
  const auto refused = [&] {
    return std::unexpected(
        fmt::format("cannot open the report file '{}': {}", *path, std::strerror(errno)));
  };

  struct stat existing{};
  const std::string target = resolved(*path);
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    // A device or a pipe has no place to rename into: it gets the report as it is written.
    report.file_.reset(::open(path->c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!report.file_.is_open()) return refused();
    return report;
  }

  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const mode_t mode = exists ? existing.st_mode & 07777 : new_file_mode();
  // A file without a name until it is whole: a run killed before then leaves
  // nothing behind.
  report.file_.reset(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  if (report.file_.is_open()) {
    report.final_path_ = target;
    // The mode the file was made with went through the umask; the old file's
    // stands. Should the change be refused, the report keeps the umask's mode.
    static_cast<void>(::fchmod(report.file_.get(), mode));
    return report;
  }
  // A folder that takes no new file may still hold a file that can be written:
  // then the report goes there directly, as the only way left.
  report.file_.reset(::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!report.file_.is_open()) return refused();
  return report;
}

ReportFile::~ReportFile() {
  // A name that could not be removed is left for the user; the run's result stands.
  if (!temporary_path_.empty()) static_cast<void>(::unlink(temporary_path_.c_str()));
}

int ReportFile::fd() const { return file_.is_open() ? file_.get() : STDOUT_FILENO; }

bool ReportFile::finish() {
  if (!file_.is_open()) return true;
  if (final_path_.empty()) return ::close(file_.release()) == 0;
  // Gives the open file, which has no name yet, the name `path`; refused
  // (EEXIST) where a file has it already.
  const std::string open_file = fmt::format("/proc/self/fd/{}", file_.get());
  const auto name_as = [&](const std::string& path) {
    return ::linkat(AT_FDCWD, open_file.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
  };
  // Where there is no report yet, the file takes the report's name in one
  // step and no other name is ever made: a run killed at any moment leaves
  // nothing beside it.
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
  // one, named .NAME.PID.
  const std::size_t name = final_path_.rfind('/') + 1;  // 0 without a folder
  std::string temporary = fmt::format("{}.{}.{}", std::string_view(final_path_).substr(0, name),
                                      std::string_view(final_path_).substr(name), ::getpid());
  if (!name_as(temporary)) return false;
  temporary_path_ = std::move(temporary);
  if (::close(file_.release()) != 0) return false;
  if (::rename(temporary_path_.c_str(), final_path_.c_str()) != 0) return false;
  temporary_path_.clear();
  return true;
}

}  // namespace vexa_harness
