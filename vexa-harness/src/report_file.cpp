#include "report_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temporary = fmt::format("{}.{}.XXXXXX", folder, name);
  report.file_.reset(::mkostemp(temporary.data(), O_CLOEXEC));
  if (report.file_.is_open()) {
    report.temporary_path_ = std::move(temporary);
    report.final_path_ = target;
    const mode_t mode = exists ? existing.st_mode & 07777 : new_file_mode();
    // mkostemp makes the file readable by its owner alone; the report is not secret.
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
  if (!temporary_path_.empty()) static_cast<void>(::unlink(temporary_path_.c_str()));
}

int ReportFile::fd() const { return file_.is_open() ? file_.get() : STDOUT_FILENO; }

bool ReportFile::finish() {
  if (!file_.is_open()) return true;
  if (::close(file_.release()) != 0) return false;
  if (temporary_path_.empty()) return true;
  if (::rename(temporary_path_.c_str(), final_path_.c_str()) != 0) return false;
  temporary_path_.clear();
  return true;
}

}  // namespace vexa_harness
