// Writing a whole buffer to a file descriptor.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace vexa_harness {

/// Writes all of `bytes` to `fd`, again after an interruption or a short
/// write; false when the descriptor refused some of it (closed, full, a pipe
/// without reader: SIGPIPE is ignored where this matters).
[[nodiscard]] inline bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace vexa_harness
