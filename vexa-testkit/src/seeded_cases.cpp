#include "vexa_testkit/seeded_cases.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

namespace vexa_testkit::detail {
namespace {

// A signature as bytes through a pipe: its kind (or "passed"), its line, then
// its message and file, each after its length.
constexpr std::uint8_t passed_mark = 0xFF;

void put_text(std::string& bytes, const std::string& text) {
  const std::uint64_t size = text.size();
  bytes.append(reinterpret_cast<const char*>(&size), sizeof size);
  bytes += text;
}

bool get_text(std::string_view& bytes, std::string& text) {
  std::uint64_t size = 0;
  if (bytes.size() < sizeof size) return false;
  std::memcpy(&size, bytes.data(), sizeof size);
  bytes.remove_prefix(sizeof size);
  if (bytes.size() < size) return false;
  text.assign(bytes.substr(0, size));
  bytes.remove_prefix(size);
  return true;
}

std::string encode(const std::optional<FailureSignature>& signature) {
  std::string bytes(
      1, static_cast<char>(signature ? static_cast<std::uint8_t>(signature->kind) : passed_mark));
  if (!signature) return bytes;
  bytes.append(reinterpret_cast<const char*>(&signature->line), sizeof signature->line);
  put_text(bytes, signature->message);
  put_text(bytes, signature->file);
  return bytes;
}

// The child's answer: its signature, nothing when it passed; a crash, an
// exit before the answer was whole, or bytes that are none, fail differently.
std::optional<FailureSignature> decode(std::string_view bytes) {
  const FailureSignature different{.kind = FailureSignature::Kind::Other,
                                   .message = "the variant ended its process",
                                   .file = {},
                                   .line = 0};
  if (bytes.empty()) return different;
  const auto mark = static_cast<std::uint8_t>(bytes.front());
  bytes.remove_prefix(1);
  if (mark == passed_mark) return std::nullopt;
  if (mark > static_cast<std::uint8_t>(FailureSignature::Kind::Other)) return different;
  FailureSignature signature{
      .kind = static_cast<FailureSignature::Kind>(mark), .message = {}, .file = {}, .line = 0};
  if (bytes.size() < sizeof signature.line) return different;
  std::memcpy(&signature.line, bytes.data(), sizeof signature.line);
  bytes.remove_prefix(sizeof signature.line);
  if (!get_text(bytes, signature.message) || !get_text(bytes, signature.file) || !bytes.empty()) {
    return different;
  }
  return signature;
}

[[noreturn]] void answer_and_exit(int fd,
                                  const std::function<std::optional<FailureSignature>()>& trial) {
  // Dies with its parent: a worker ended at its time limit leaves no variant behind.
  static_cast<void>(::prctl(PR_SET_PDEATHSIG, SIGKILL));
  const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere >= 0) {
    static_cast<void>(::dup2(nowhere, STDOUT_FILENO));
    static_cast<void>(::dup2(nowhere, STDERR_FILENO));
  }
  const std::string bytes = encode(trial());
  std::string_view left = bytes;
  while (!left.empty()) {
    const ssize_t written = ::write(fd, left.data(), left.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    left.remove_prefix(static_cast<std::size_t>(written));
  }
  ::_exit(0);
}

}  // namespace

std::optional<FailureSignature> failure_in_child(
    const std::function<std::optional<FailureSignature>()>& trial,
    std::chrono::steady_clock::time_point deadline) {
  std::array<int, 2> ends{};
  // Without a pipe or a process the variant is walked here, as it would be
  // by a plain program.
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) return trial();
  static_cast<void>(std::fflush(nullptr));
  const pid_t child = ::fork();
  if (child < 0) {
    static_cast<void>(::close(ends[0]));
    static_cast<void>(::close(ends[1]));
    return trial();
  }
  if (child == 0) {
    static_cast<void>(::close(ends[0]));
    answer_and_exit(ends[1], trial);
  }
  static_cast<void>(::close(ends[1]));
  std::string bytes;
  std::array<char, 4096> chunk{};
  bool timed_out = false;
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd watched{.fd = ends[0], .events = POLLIN, .revents = 0};
    const int ready =
        ::poll(&watched, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      timed_out = true;
      break;
    }
    const ssize_t got = ::read(ends[0], chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
  }
  static_cast<void>(::close(ends[0]));
  if (timed_out) static_cast<void>(::kill(child, SIGKILL));
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) {
    return FailureSignature{.kind = FailureSignature::Kind::Other,
                            .message = "the variant ran past the search's time",
                            .file = {},
                            .line = 0};
  }
  return decode(bytes);
}

FailureSignature signature_of(const Fault& fault) {
  // An equality assertion's later lines show the values, which differ between
  // variants that fail the same way.
  const std::string& message = fault.message();
  return {.kind = FailureSignature::Kind::Fault,
          .message = message.substr(0, message.find('\n')),
          .file = fault.where().file_name(),
          .line = fault.where().line()};
}

FailureSignature signature_of(const Error& error) {
  return {.kind = FailureSignature::Kind::Error, .message = error.message(), .file = {}, .line = 0};
}

std::string smallest_variant_line(std::uint32_t number, std::string_view variant_line) {
  const std::string prefix = fmt::format("case {}: ", number);
  if (variant_line.starts_with(prefix)) variant_line.remove_prefix(prefix.size());
  return fmt::format("smallest failing variant: {}", variant_line);
}

}  // namespace vexa_testkit::detail
