// Reads a /proc file of the worker's own without the heap. The worker reads
// its state before its first check and after each one, and every page of the
// heap it writes is one it has shared with the harness since the fork: a page
// fault apiece, on a machine where one costs more than the read.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vexa_harness {

/// Where `for_each_line` cuts a longer line: every line the worker looks for
/// is far shorter.
inline constexpr std::size_t longest_proc_line = 255;

/// Hands each line of `text`, without its line feed, to `line`; `pending`
/// holds a line that `text` ends inside of, for the next piece, and
/// `pending_size` its length. A piece of a file at a time, so that a file of
/// any length takes no more than the two buffers.
template <class Line>
void split_lines(std::string_view text, std::array<char, longest_proc_line>& pending,
                 std::size_t& pending_size, Line&& line) {
  for (const char c : text) {
    if (c == '\n') {
      line(std::string_view(pending.data(), pending_size));
      pending_size = 0;
    } else if (pending_size < pending.size()) {
      pending[pending_size++] = c;
    }
  }
}

/// Calls `piece` with each piece of the file at `path` as it is read, to its
/// end; false when it cannot be opened. A read that fails ends the file where
/// it stands, as an empty file would: the same before and after a check.
template <class Piece>
bool for_each_piece(const char* path, Piece&& piece) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::array<char, 2048> chunk;  // NOLINT(cppcoreguidelines-pro-type-member-init): read fills it
  for (;;) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    piece(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
  }
  // Only read: nothing is lost if closing it fails.
  static_cast<void>(::close(fd));
  return true;
}

/// Calls `line` with each line of the file at `path`, cut to
/// `longest_proc_line` characters; a last line without a line feed counts.
template <class Line>
bool for_each_line(const char* path, Line&& line) {
  std::array<char, longest_proc_line> pending;  // NOLINT(cppcoreguidelines-pro-type-member-init)
  std::size_t pending_size = 0;
  const bool opened = for_each_piece(
      path, [&](std::string_view piece) { split_lines(piece, pending, pending_size, line); });
  if (pending_size != 0) line(std::string_view(pending.data(), pending_size));
  return opened;
}

/// FNV-1a over `bytes`, going on from `digest`: a change it misses is one in 2^64.
[[nodiscard]] constexpr std::uint64_t extend_digest(std::uint64_t digest, std::string_view bytes) {
  for (const char c : bytes) {
    digest ^= static_cast<unsigned char>(c);
    digest *= 0x100000001b3U;
  }
  return digest;
}

inline constexpr std::uint64_t empty_digest = 0xcbf29ce484222325U;

}  // namespace vexa_harness
