// The worker's snapshot of its own state, read from /proc without the heap:
// lines handed whole across the pieces a file is read in, the status fields
// it keeps, and the changes a check can make that a snapshot must show.
#include <catch2/catch.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "worker/proc_lines.hpp"
#include "worker/process_state.hpp"

using namespace vexa_harness;

namespace {

// Feeds the pieces in order through one `pending` buffer and one fill count, both kept across the
// calls, so the tail of one piece is still there when the next arrives. Every list given to it in
// these tests ends in a line feed, so no line is left waiting in the buffer at the end.
std::vector<std::string> lines_of(std::initializer_list<std::string_view> pieces) {
  std::vector<std::string> lines;
  std::array<char, longest_proc_line> pending{};
  std::size_t pending_size = 0;
  for (const std::string_view piece : pieces) {
    split_lines(piece, pending, pending_size,
                [&](std::string_view line) { lines.emplace_back(line); });
  }
  return lines;
}

// A file of the test's own, removed when the test ends.
class TemporaryFile {
 public:
  // `mkstemp` writes the chosen name over the six X's, so the template is a writable array, and
  // the path is taken from it only after the call.
  explicit TemporaryFile(std::string_view text) {
    std::array<char, 32> name_template{"/tmp/vexa-proc-lines-XXXXXX"};
    const int fd = ::mkstemp(name_template.data());
    REQUIRE(fd >= 0);
    path_ = name_template.data();
    REQUIRE(::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()));
    ::close(fd);
  }
  ~TemporaryFile() { static_cast<void>(std::remove(path_.c_str())); }
  // A copy would remove the same path a second time, perhaps while the other object still needs
  // the file.
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  [[nodiscard]] const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
};

// SIGUSR2 handled by `handler` while it lives; what it replaced comes back
// however the test leaves.
class HandledSignal {
 public:
  // The action starts zeroed, so it has no flags and blocks no further signals. The previous
  // action goes into `old_`, which the destructor puts back; handlers set in nested scopes
  // therefore unwind in the right order.
  explicit HandledSignal(void (*handler)(int)) {
    struct sigaction action{};
    action.sa_handler = handler;
    REQUIRE(::sigaction(SIGUSR2, &action, &old_) == 0);
  }
  ~HandledSignal() { static_cast<void>(::sigaction(SIGUSR2, &old_, nullptr)); }
  HandledSignal(const HandledSignal&) = delete;
  HandledSignal& operator=(const HandledSignal&) = delete;

 private:
  struct sigaction old_{};
};

}  // namespace

TEST_CASE("a line cut across two pieces is handed whole, once") {
  // "sig" waits until "nal: 14/0" and its line feed complete it, and the last "ID:" is joined to "
  // 2" in the same way.
  CHECK(lines_of({"ID: 1\nsig", "nal: 14/0\nID:", " 2\n"}) ==
        std::vector<std::string>{"ID: 1", "signal: 14/0", "ID: 2"});
  // An empty line counts as a line: it is handed on as an empty text, not skipped.
  CHECK(lines_of({"a\n", "\n", "b\n"}) == std::vector<std::string>{"a", "", "b"});
}

TEST_CASE("a line longer than the worker ever looks for is cut, and the next one is whole") {
  // The 600 characters must stay more than `longest_proc_line`, or nothing would be cut.
  const std::string long_line(600, 'x');
  const std::vector<std::string> lines = lines_of({long_line + "\nThreads:\t1\n"});
  // Two lines and not three: what goes beyond the limit is dropped up to the line feed, and does
  // not come back as a line of its own.
  REQUIRE(lines.size() == 2);
  CHECK(lines[0] == std::string(longest_proc_line, 'x'));
  CHECK(lines[1] == "Threads:\t1");
}

TEST_CASE("a whole file is read past the reader's buffer, its last line without a line feed too") {
  std::string text;
  // The 400 numbered lines and "last" make 3094 bytes, and 401 lines in all.
  for (int line = 0; line < 400; ++line) text += "ID: " + std::to_string(line) + "\n";
  text += "last";
  const TemporaryFile file(text);
  std::vector<std::string> lines;
  CHECK(for_each_line(file.path(), [&](std::string_view line) { lines.emplace_back(line); }));
  REQUIRE(lines.size() == 401);
  CHECK(lines[399] == "ID: 399");
  CHECK(lines[400] == "last");
  // A file that cannot be opened gives false, which a caller can tell from a file without lines.
  CHECK_FALSE(for_each_line("/proc/self/no-such-file", [](std::string_view) {}));
}

TEST_CASE("the digest tells texts apart and is the same for the same bytes in any pieces") {
  // The digest is carried from call to call, so where a read happens to cut the text must not
  // matter. Here the cut falls inside the number 1024.
  const std::uint64_t whole = extend_digest(empty_digest, "Max open files 1024 1024 files\n");
  const std::uint64_t in_pieces =
      extend_digest(extend_digest(empty_digest, "Max open files 10"), "24 1024 files\n");
  CHECK(whole == in_pieces);
  CHECK(whole != extend_digest(empty_digest, "Max open files 1023 1024 files\n"));
  CHECK(extend_digest(empty_digest, "") == empty_digest);
}

TEST_CASE("the status fields are read as the kernel writes them, the rest passed over") {
  // The thread count is decimal, while the masks are hexadecimal without a prefix. Signal n is bit
  // n - 1, so 0x1000 is signal 13. The caught mask here needs 33 bits, so a 32-bit field would
  // lose its top. `SigPnd` carries a bit that must turn up in none of the three masks.
  StatusFields fields;
  for (const std::string_view line :
       {"Name:\tvexa-tests", "Threads:\t12", "SigQ:\t0/63382", "SigPnd:\t0000000000000001",
        "SigBlk:\t0000000000010000", "SigIgn:\t0000000000001000", "SigCgt:\t00000001800044a2",
        "CapInh:\t0000000000000000"}) {
    fields.take(line);
  }
  CHECK(fields.threads == 12);
  CHECK(fields.masks.blocked == 0x10000);
  CHECK(fields.masks.ignored == 0x1000);
  CHECK(fields.masks.caught == 0x1800044a2);
}

TEST_CASE("a snapshot shows what a check changed in its process, and nothing else") {
  const int record_fd = STDERR_FILENO;
  // Catch2 runs the test case anew for each section, so every section compares against a snapshot
  // taken just before it.
  const WorkerState before = worker_state(record_fd);
  // Taking a snapshot must not itself alter anything that a snapshot records, or every check would
  // seem to have changed its process.
  CHECK_FALSE(changed(before, worker_state(record_fd)));
  CHECK(before.threads >= 1);

  SECTION("a handler installed for a signal") {
    // The snapshot is taken while `handled` lives; by the time the lambda has returned, the old
    // action is back and the checks run without the test's handler.
    const WorkerState after = [&] {
      const HandledSignal handled([](int) {});
      return worker_state(record_fd);
    }();
    CHECK(after.signal_masks.caught != before.signal_masks.caught);
    CHECK(changed(before, after));
  }
  SECTION("one handler replaced by another, the masks as they were") {
    const HandledSignal first([](int) {});
    const WorkerState with_first = worker_state(record_fd);
    const WorkerState with_second = [&] {
      // `SIGUSR2` is caught both times, so only the handler's address can tell the snapshots
      // apart. The bodies differ, so a linker that folds identical functions cannot give both one
      // address.
      const HandledSignal second([](int) { static_cast<void>(::getpid()); });
      return worker_state(record_fd);
    }();
    CHECK(with_first.signal_masks == with_second.signal_masks);
    CHECK(changed(with_first, with_second));
  }
  SECTION("a resource limit lowered") {
    rlimit old{};
    REQUIRE(::getrlimit(RLIMIT_NOFILE, &old) == 0);
    // Only the soft limit goes down. A process without privileges may raise it again up to the
    // hard limit, but could not undo a lowered hard limit.
    const rlimit lower{.rlim_cur = old.rlim_cur - 1, .rlim_max = old.rlim_max};
    REQUIRE(::setrlimit(RLIMIT_NOFILE, &lower) == 0);
    const WorkerState after = worker_state(record_fd);
    REQUIRE(::setrlimit(RLIMIT_NOFILE, &old) == 0);
    CHECK(after.limits != before.limits);
    CHECK(changed(before, after));
  }
  SECTION("a signal blocked") {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    sigset_t old;
    REQUIRE(::sigprocmask(SIG_BLOCK, &blocked, &old) == 0);
    const WorkerState after = worker_state(record_fd);
    // The saved mask is set whole instead of unblocking `SIGUSR2`, so a signal that was blocked
    // before the test stays blocked.
    REQUIRE(::sigprocmask(SIG_SETMASK, &old, nullptr) == 0);
    CHECK(changed(before, after));
  }
}
