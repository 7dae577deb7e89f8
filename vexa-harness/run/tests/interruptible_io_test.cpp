#include <catch2/catch.hpp>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "parent/progress_line.hpp"
#include "platform/interruptible_io.hpp"
#include "platform/run_signals.hpp"
#include "platform/signal_events.hpp"
#include "platform/unique_fd.hpp"

using namespace vexa_harness;
using namespace std::chrono_literals;

namespace {

std::string proc_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// A pipe as a caller hands it to the run: both ends blocking.
struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

Pipe make_pipe() {
  std::array<int, 2> ends{};
  REQUIRE(::pipe(ends.data()) == 0);
  return Pipe{.read_end = UniqueFd(ends[0]), .write_end = UniqueFd(ends[1])};
}

// Fills the pipe's buffer through a second, non-blocking description, so the
// caller's stays blocking: a writer now waits for a reader that never reads.
void fill(const Pipe& pipe) {
  const UniqueFd filler(::open(proc_path(pipe.write_end.get()).c_str(), O_WRONLY | O_NONBLOCK));
  REQUIRE(filler.is_open());
  const std::string block(65536, 'x');
  while (::write(filler.get(), block.data(), block.size()) > 0) {
  }
}

bool blocking(int fd) { return (::fcntl(fd, F_GETFL) & O_NONBLOCK) == 0; }

std::string drain_all(int fd) {
  REQUIRE(::fcntl(fd, F_SETFL, O_NONBLOCK) == 0);
  std::string text;
  std::array<char, 65536> buffer{};
  for (ssize_t got = 0; (got = ::read(fd, buffer.data(), buffer.size())) > 0;) {
    text.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return text;
}

// The run's signals taken as events, as a run takes them; SIGTERM sent to
// this process then waits in the signalfd.
struct TakenSignals {
  BlockedRunSignals blocked;
  SignalEvents events = *SignalEvents::open();
};

// A run's writer and a stream the caller handed it that takes nothing.
struct HeldStream {
  TakenSignals signals;
  InterruptibleIo io{&signals.events};
  Pipe pipe = make_pipe();
  HeldStream() { fill(pipe); }
};

}  // namespace

TEST_CASE("the writer never waits on a full stream it may drop, nor after a signal",
          "[interruptible-io]") {
  HeldStream held;
  InterruptibleIo& io = held.io;
  const Pipe& pipe = held.pipe;

  // The progress line's write: nothing fits, nothing waits.
  CHECK(io.write_some(pipe.write_end.get(), "a frame") == 0);

  // A signal while the report waits for room: the wait ends, the report is lost.
  REQUIRE(::kill(::getpid(), SIGTERM) == 0);
  CHECK_FALSE(io.write_all(pipe.write_end.get(), "the report"));
  CHECK(io.interrupted_by() == SIGTERM);
  // And after it no write waits, though the signals now act on the process.
  CHECK_FALSE(io.write_all(pipe.write_end.get(), "the rest"));
  // The caller's description is as the caller made it.
  CHECK(blocking(pipe.write_end.get()));
}

TEST_CASE("the writer waits for room beside the signals, and writes all once there is",
          "[interruptible-io]") {
  HeldStream held;
  InterruptibleIo& io = held.io;
  const Pipe& pipe = held.pipe;
  const std::string report(100'000, 'r');
  std::string read;
  std::thread reader([&] {
    std::this_thread::sleep_for(100ms);
    std::array<char, 65536> buffer{};
    while (read.size() < 65536 + report.size()) {
      const ssize_t got = ::read(pipe.read_end.get(), buffer.data(), buffer.size());
      if (got <= 0) break;
      read.append(buffer.data(), static_cast<std::size_t>(got));
    }
  });
  const bool written = io.write_all(pipe.write_end.get(), report);
  reader.join();
  CHECK(written);
  CHECK_FALSE(io.interrupted_by());
  CHECK(read.ends_with(report));
  CHECK(blocking(pipe.write_end.get()));
}

TEST_CASE("only a FIFO is waited for: any other place that refuses the open fails at once",
          "[interruptible-io]") {
  const TakenSignals signals;
  InterruptibleIo io(&signals.events);
  char folder_template[] = "/tmp/vexa-io-XXXXXX";
  REQUIRE(::mkdtemp(folder_template) != nullptr);
  const std::string folder = folder_template;

  SECTION("a UNIX socket") {
    const std::string path = folder + "/report.socket";
    const UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    REQUIRE(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
            0);
    const auto opened = io.open_for_writing(path.c_str(), O_WRONLY);
    REQUIRE_FALSE(opened);
    CHECK(opened.error() == ENXIO);
    CHECK_FALSE(io.interrupted_by());
    static_cast<void>(::unlink(path.c_str()));
  }
  SECTION("a FIFO without a reader is waited for until a signal") {
    const std::string path = folder + "/report.fifo";
    REQUIRE(::mkfifo(path.c_str(), 0600) == 0);
    REQUIRE(::kill(::getpid(), SIGTERM) == 0);
    const auto opened = io.open_for_writing(path.c_str(), O_WRONLY);
    REQUIRE_FALSE(opened);
    CHECK(opened.error() == EINTR);
    CHECK(io.interrupted_by() == SIGTERM);
    static_cast<void>(::unlink(path.c_str()));
  }
  SECTION("a FIFO with a reader opens, and is written without waiting") {
    const std::string path = folder + "/report.fifo";
    REQUIRE(::mkfifo(path.c_str(), 0600) == 0);
    const UniqueFd reader(::open(path.c_str(), O_RDONLY | O_NONBLOCK));
    const auto opened = io.open_for_writing(path.c_str(), O_WRONLY);
    REQUIRE(opened);
    CHECK(io.write_all(opened->get(), "report\n"));
    CHECK(drain_all(reader.get()) == "report\n");
    static_cast<void>(::unlink(path.c_str()));
  }
  static_cast<void>(::rmdir(folder.c_str()));
}

TEST_CASE("the progress line skips the frames a held stream cannot take", "[progress]") {
  HeldStream held;
  InterruptibleIo& io = held.io;
  const Pipe& pipe = held.pipe;
  ProgressLine line(pipe.write_end.get(), io);
  ProgressSnapshot snapshot{.elapsed = 2s, .finished = 1, .checks = 3, .running = {}};
  // Held: both frames are skipped, and neither call waits.
  line.show(snapshot);
  snapshot.elapsed = 3s;
  snapshot.finished = 2;
  line.show(snapshot);
  const std::string filler = drain_all(pipe.read_end.get());
  CHECK(filler.find('\r') == std::string::npos);
  // Taking again: the next frame is drawn whole, the erase after it.
  REQUIRE(::fcntl(pipe.read_end.get(), F_SETFL, 0) == 0);
  snapshot.elapsed = 4s;
  snapshot.finished = 3;
  line.show(snapshot);
  line.erase();
  CHECK(drain_all(pipe.read_end.get()) == "\r3/3 done\x1b[K\r\x1b[K");
}
