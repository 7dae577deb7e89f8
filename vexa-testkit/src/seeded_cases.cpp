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

// A search's steps through a pipe, a byte each and the candidate's place:
// 'T' trying it, 'A' taking it; 'F' alone once the search is over.
constexpr char trying_mark = 'T';
constexpr char taken_mark = 'A';
constexpr char finished_mark = 'F';

void send(int fd, char mark, std::uint32_t candidate) {
  std::array<char, 1 + sizeof candidate> bytes{};
  bytes[0] = mark;
  std::memcpy(bytes.data() + 1, &candidate, sizeof candidate);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + sent, bytes.size() - sent);
    if (written < 0 && errno == EINTR) continue;
    // A parent that stopped reading has ended the search already.
    if (written <= 0) ::_exit(0);
    sent += static_cast<std::size_t>(written);
  }
}

// The trace of what the child sent: whole steps only.
SearchTrace trace_of(std::string_view bytes) {
  SearchTrace trace;
  constexpr std::size_t step = 1 + sizeof(std::uint32_t);
  while (bytes.size() >= step) {
    std::uint32_t candidate = 0;
    std::memcpy(&candidate, bytes.data() + 1, sizeof candidate);
    if (bytes.front() == trying_mark) {
      trace.trying = candidate;
    } else if (bytes.front() == taken_mark) {
      trace.taken.push_back(candidate);
      trace.trying.reset();
    } else if (bytes.front() == finished_mark) {
      trace.finished = true;
      trace.trying.reset();
    }
    bytes.remove_prefix(step);
  }
  return trace;
}

[[noreturn]] void search_and_exit(int fd, const std::function<void(const SearchSteps&)>& search) {
  // Dies with its parent: a worker ended at its time limit leaves no search behind.
  static_cast<void>(::prctl(PR_SET_PDEATHSIG, SIGKILL));
  // What the variants print is no case's output.
  const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere >= 0) {
    static_cast<void>(::dup2(nowhere, STDOUT_FILENO));
    static_cast<void>(::dup2(nowhere, STDERR_FILENO));
  }
  search(SearchSteps(fd));
  ::_exit(0);
}

}  // namespace

void SearchSteps::trying(std::uint32_t candidate) const { send(fd_, trying_mark, candidate); }
void SearchSteps::taken(std::uint32_t candidate) const { send(fd_, taken_mark, candidate); }
void SearchSteps::finished() const { send(fd_, finished_mark, 0); }

SearchTrace search_in_child(const std::function<void(const SearchSteps&)>& search,
                            std::chrono::steady_clock::time_point deadline) {
  std::array<int, 2> ends{};
  // Without a pipe or a process there is no search: the case's failure
  // stands alone, with itself as its smallest variant.
  if (::pipe2(ends.data(), O_CLOEXEC) != 0)
    return SearchTrace{.taken = {}, .trying = std::nullopt, .finished = true};
  static_cast<void>(std::fflush(nullptr));
  const pid_t child = ::fork();
  if (child < 0) {
    static_cast<void>(::close(ends[0]));
    static_cast<void>(::close(ends[1]));
    return SearchTrace{.taken = {}, .trying = std::nullopt, .finished = true};
  }
  if (child == 0) {
    static_cast<void>(::close(ends[0]));
    search_and_exit(ends[1], search);
  }
  static_cast<void>(::close(ends[1]));
  std::string bytes;
  std::array<char, 4096> chunk{};
  bool cut_short = false;
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd watched{.fd = ends[0], .events = POLLIN, .revents = 0};
    const int ready =
        ::poll(&watched, 1, static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60'000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      cut_short = true;
      break;
    }
    const ssize_t got = ::read(ends[0], chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
  }
  static_cast<void>(::close(ends[0]));
  if (cut_short) static_cast<void>(::kill(child, SIGKILL));
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  SearchTrace trace = trace_of(bytes);
  // Out of time, the search is over wherever it was.
  if (cut_short) trace.finished = true;
  return trace;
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
