// The worker handle against real worker processes, forked from this test
// program: the records it takes, the check it holds, the record of the check a
// worker ends in, and where a check's time ends.
#include <catch2/catch.hpp>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "channel/check_board.hpp"
#include "check/output_files.hpp"
#include "ledger/run_ledger.hpp"
#include "parent/worker_handle.hpp"
#include "vexa_testkit/registration.hpp"

using namespace vexa_harness;
using vexa_testkit::Registration;
using vexa_testkit::Result;

namespace {

// While set, every pread of this program takes this long: set as a worker is
// forked, it makes that worker's read of its check's captures, the one pread
// of a worker, far slower than anything else it does after the check returns.
// Cleared in the test program right after the fork.
bool slow_reads = false;
constexpr std::chrono::milliseconds slow_read{600};

}  // namespace

// Found before the C library's by every call in this program, the harness's
// included.
extern "C" ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) {
  if (slow_reads) ::usleep(static_cast<useconds_t>(slow_read.count()) * 1000U);
  return ::syscall(SYS_pread64, fd, buffer, size, offset);
}

namespace {

Result<void> passes() { return {}; }

// Captures at the bound: kept whole, and read whole after the check returns.
Result<void> writes_the_capture_limit() {
  const std::string block(std::size_t{1} << 16, 'x');
  for (std::size_t written = 0; written < captured_text_limit; written += block.size()) {
    if (::write(STDOUT_FILENO, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
      return std::unexpected(vexa_testkit::Error("a short write to standard output"));
    }
  }
  return {};
}

Result<void> says_and_crashes() {
  static_cast<void>(::write(STDERR_FILENO, "about to crash\n", 15));
  // SIGKILL: no sanitizer's handler stands between the signal and the end.
  std::raise(SIGKILL);
  return {};
}

Result<void> hangs() {
  for (;;) ::pause();
}

template <auto check>
constexpr Registration fixture(const char* name) {
  return vexa_testkit::unit_test(name, {"worker_handle_test.cpp", 1, 1},
                                 &vexa_testkit::check_wrapper<check>);
}

constexpr std::array registrations{
    fixture<&passes>("handle::passes"), fixture<&says_and_crashes>("handle::says_and_crashes"),
    fixture<&hangs>("handle::hangs"),
    fixture<&writes_the_capture_limit>("handle::writes_the_capture_limit")};

// A run of `checks` on one worker, the handle of that worker, and its end.
struct OneWorker {
  explicit OneWorker(std::span<const Registration* const> checks,
                     std::optional<std::chrono::seconds> limit = std::nullopt,
                     bool reads_slowly = false)
      : plan{.checks = checks,
             .settings = {},
             .workers = 1,
             .time_limit = limit,
             .abort_after = std::nullopt},
        ledger(plan),
        board(*CheckBoard::create(checks.size(), 1)),
        handle(start(ledger, board, reads_slowly)) {}

  static WorkerHandle start(const RunLedger& ledger, CheckBoard& board, bool reads_slowly) {
    slow_reads = reads_slowly;
    std::expected<WorkerHandle, RunError> started = WorkerHandle::start(ledger, board, 1, 0);
    slow_reads = false;
    return *std::move(started);
  }

  // Takes every record the worker sends until it ends; its wait status.
  int run_to_end() {
    int status = 0;
    for (;;) {
      handle.read_pipe();
      while (std::optional<CheckRecord> record = handle.take_record()) {
        ledger.file(*std::move(record));
      }
      const pid_t ended = ::waitpid(handle.pid(), &status, WNOHANG);
      if (ended == handle.pid()) break;
      ::usleep(1000);
    }
    handle.mark_reaped();
    handle.finish_reading();
    return status;
  }

  RunPlan plan;
  RunLedger ledger;
  CheckBoard board;
  WorkerHandle handle;
};

}  // namespace

TEST_CASE("a worker's records reach the ledger, and the check it crashed in is named",
          "[worker handle]") {
  const std::array<const Registration*, 3> checks{&registrations[0], &registrations[1],
                                                  &registrations[2]};
  OneWorker run(checks);
  const int status = run.run_to_end();
  REQUIRE(WIFSIGNALED(status));
  CHECK(run.ledger.filed(0));
  CHECK(run.ledger.filed_count() == 1);
  // It claimed the second check and never reported it; the third was never claimed.
  REQUIRE(run.handle.unreported_claims() == std::vector<std::uint32_t>{1});
  CHECK(run.board.unclaimed() == 1);
  const CheckRecord record = run.handle.end_record(1, status);
  CHECK(record.check == 1);
  const Failed* const failed = std::get_if<Failed>(&record.outcome);
  REQUIRE(failed != nullptr);
  CHECK(failed->kind == FailureKind::Signal);
  CHECK(failed->message == "the check stopped on signal SIGKILL (killed)");
  CHECK(failed->file == "worker_handle_test.cpp");
  // What it wrote before it died is its own.
  CHECK(record.captured_error == "about to crash\n");
}

TEST_CASE("a worker past its time limit holds its check until the handle ends it",
          "[worker handle]") {
  const std::array<const Registration*, 1> checks{&registrations[2]};
  OneWorker run(checks, std::chrono::seconds(5));
  // The worker claims its check as it starts: wait until the board shows it.
  while (!run.handle.running_check()) ::usleep(1000);
  CHECK(run.handle.held_check() == 0U);
  CHECK(run.handle.running_check() == 0U);
  run.handle.kill_past_time_limit(0);
  CHECK(run.handle.group_killed());
  const int status = run.run_to_end();
  const CheckRecord record = run.handle.end_record(0, status);
  const Failed* const failed = std::get_if<Failed>(&record.outcome);
  REQUIRE(failed != nullptr);
  CHECK(failed->kind == FailureKind::Timeout);
  CHECK(failed->message == "the check ran past its time limit of 5 s");
  // Filed, the check is no longer the worker's to hold.
  run.ledger.file(record);
  CHECK_FALSE(run.handle.held_check().has_value());
}

TEST_CASE("a check's time ends when it returns, before its captures are read", "[worker handle]") {
  const std::array<const Registration*, 1> checks{&registrations[3]};
  OneWorker run(checks, std::chrono::seconds(60), true);
  REQUIRE(WIFEXITED(run.run_to_end()));
  const std::optional<Clock::time_point> returned = run.board.returned(0);
  REQUIRE(returned.has_value());
  const CheckRecord record = std::move(run.ledger).take().records.at(0);
  CHECK(std::holds_alternative<Passed>(record.outcome));
  CHECK(record.captured_output == std::string(captured_text_limit, 'x'));
  // From its claim to its return the board counts the check's own time and the
  // moments around its call; the slow read of its captures comes after.
  const std::optional<Clock::time_point> at_the_latest = run.board.started(0).transform(
      [&](Clock::time_point started) { return started + record.duration + slow_read / 2; });
  CHECK(returned < at_the_latest);
}
