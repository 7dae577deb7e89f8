// A library to preload into a run that logs every write(2) to standard error,
// so a test can see in how many pieces each process wrote what it wrote.
// When VEXA_WRITE_LOG names a file, each write to descriptor 2 appends to it
// "<pid> <size>\n" and the bytes, then goes to standard error as usual.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// Straight to the kernel: the log's own writes must not be logged.
ssize_t kernel_write(int fd, const void* buffer, std::size_t size) {
  return static_cast<ssize_t>(::syscall(SYS_write, fd, buffer, size));
}

void log_write(const void* buffer, std::size_t size) {
  const char* const path = std::getenv("VEXA_WRITE_LOG");
  if (path == nullptr) return;
  const int log = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (log < 0) return;
  std::string entry = std::to_string(::getpid()) + " " + std::to_string(size) + "\n";
  entry.append(static_cast<const char*>(buffer), size);
  // One write to a file opened for appending: entries of several processes
  // never mix.
  static_cast<void>(kernel_write(log, entry.data(), entry.size()));
  ::close(log);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, std::size_t size) {
  if (fd == STDERR_FILENO) log_write(buffer, size);
  return kernel_write(fd, buffer, size);
}
