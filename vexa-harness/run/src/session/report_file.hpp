// Where the report goes: standard output, or the -o file, which a reader sees
// either as it was before the run or with the whole new report, never empty or
// cut short (but while the report is written over the old one in a folder that
// makes no file without a name).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ledger/run_error.hpp"
#include "platform/interruptible_io.hpp"
#include "platform/unique_fd.hpp"
#include "session/standard_streams.hpp"

namespace vexa_harness {

class ReportFile {
 public:
  /// Standard output, or the file at `path`: opened now, before any check
  /// runs, so a path that cannot be written fails the run at once with
  /// "cannot open the report file '<path>': <reason>". A regular file (or a
  /// new one), found through any symbolic links, is written to a file without
  /// a name in the same folder, which `finish` gives the report's name, or, to
  /// replace a report, a name beside it that it renames into place; where the
  /// folder makes no such file, over the old report from its start, which the
  /// caller does once the report is whole. The run's own standard output or
  /// error is written through that stream, and anything else (a device, a
  /// pipe) directly; a FIFO without a reader is waited for through `io`, which
  /// an interrupting signal cuts short (EINTR). A path that names a standard
  /// stream `streams` says was closed at the start (`/dev/stdout` with
  /// standard output closed) is that closed stream: the report is lost there.
  [[nodiscard]] static std::expected<ReportFile, RunError> open(
      const std::optional<std::string>& path, const StandardStreams& streams, InterruptibleIo& io);

  ReportFile(ReportFile&& other) noexcept
      : file_(std::move(other.file_)),
        place_(std::move(other.place_)),
        final_path_(std::move(other.final_path_)),
        ending_(other.ending_),
        closed_(other.closed_),
        temporary_path_(std::exchange(other.temporary_path_, {})) {}
  ReportFile& operator=(ReportFile&&) = delete;
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  /// A temporary file that was never finished is removed.
  ~ReportFile();

  [[nodiscard]] int fd() const;
  /// "standard output" or the quoted path, for messages.
  [[nodiscard]] const std::string& place() const { return place_; }

  /// Writes the whole report through `io`; false when some of it was lost.
  /// Over an old report in place, it first takes the file's lock, waited for
  /// beside the signals: two runs writing one such file leave one whole
  /// report, the one's or the other's.
  [[nodiscard]] bool write(std::string_view text, InterruptibleIo& io);

  /// Closes the file and puts it in place; false when the file system refused
  /// either (some report a failed write only when the file is closed).
  [[nodiscard]] bool finish();

 private:
  ReportFile() = default;

  // What `finish` does once the report is written.
  enum class Ending {
    Close,  // written as it went: standard output, a stream, a device, a pipe
    Cut,    // written over the old report: what is left of the old one goes
    Name,   // written to a file without a name: it takes the report's name
  };

  UniqueFd file_;
  std::string place_ = "standard output";
  std::string final_path_;  // where the report belongs, for Ending::Name
  Ending ending_ = Ending::Close;
  bool closed_ = false;         // a standard stream that was closed when the run started
  std::string temporary_path_;  // the name it has before it takes that one
};

}  // namespace vexa_harness
