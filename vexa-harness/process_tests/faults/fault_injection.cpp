// A library to preload into a harness run that breaks the process the way a
// faulty library does, chosen by VEXA_FAULT:
//   segv, abort, terminate, exit0, exit3, quick-exit0 (_exit(0)), hang:
//     the call of cblas_sgemm numbered VEXA_FAULT_CALL (from 1; default 18,
//     so the GEMM check is on its case 17) does that; the calls before it
//     go to the real library.
//   sigstop: that call stops its own process with SIGSTOP.
//   setpgid-hang: that call moves its process into its parent's process group,
//     out of the one the harness ends, then hangs.
//   rlimit, dup2-stdout, dup2-pipe, descriptors, scribble, flood, leak,
//     leak-segv, leak-late-segv: that call damages its process and returns as
//     if nothing happened: lowers RLIMIT_AS to what the process has mapped;
//     points standard output, or every descriptor from 3 to 1023, at
//     /dev/null; writes a line to every descriptor from 3 to 63, or to 1023;
//     writes 200 MB to standard output; leaves a process running in a session
//     of its own (and then raises SIGSEGV: at once, or with the process it
//     left still in the worker's group for 200 ms before it detaches).
//   fork: fork fails with EAGAIN, as when no process can be started.
//   wrong-then-segv: that call returns a product one off in its first element,
//     and every call after it raises SIGSEGV: a case that fails an assertion,
//     whose smaller variants, walked while it shrinks, crash.
//   read-only-folder: an open that would make a file, without a name
//     (O_TMPFILE) or with one, fails with EACCES, as in a folder the process
//     may not write, which permissions cannot make for root; a file that is
//     there already opens as before.
//   wait-child: that call starts a process that is held (below), waits for it
//     to end, and goes on to the real library, as a library that runs a helper
//     program does.
//   hold-constructor: the library's initializer is held, as one that loads
//     something slow is, before the program's own code runs.
// Held: the process makes the file VEXA_FAULT_HELD names, its process id in
// it, and waits while the file is there (a minute at most), so that the test
// that removes the file says when it goes on.
// fork, read-only-folder and hold-constructor leave cblas_sgemm alone; any
// other value, or none, leaves fork and open alone.
// Apart from VEXA_FAULT, VEXA_CUT_DELAY_MS=N makes each ftruncate of a file
// whose name ends in ".xml" (a report written over in place, never the
// worker's captures) wait N ms first: the moment between a report's write and
// its cut, which two runs on one file can fall into, made wide.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

namespace {

bool fault_is(const char* name) {
  const char* const chosen = std::getenv("VEXA_FAULT");
  return chosen != nullptr && std::strcmp(chosen, name) == 0;
}

long faulting_call() {
  const char* const chosen = std::getenv("VEXA_FAULT_CALL");
  return chosen != nullptr ? std::strtol(chosen, nullptr, 10) : 18;
}

// The process's own count of calls: each worker counts its own.
long calls = 0;

[[noreturn]] void misbehave() {
  // Something on standard error first, as a library's own message would be.
  std::fputs("faulty library: giving up\n", stderr);
  if (fault_is("segv")) {
    std::raise(SIGSEGV);
  } else if (fault_is("abort")) {
    std::abort();
  } else if (fault_is("terminate")) {
    std::terminate();
  } else if (fault_is("exit0")) {
    std::exit(0);
  } else if (fault_is("exit3")) {
    std::exit(3);
  } else if (fault_is("quick-exit0")) {
    ::_exit(0);
  } else if (fault_is("sigstop")) {
    std::raise(SIGSTOP);
  } else if (fault_is("setpgid-hang")) {
    ::setpgid(0, ::getpgid(::getppid()));
  }
  for (;;) ::pause();  // hang
}

// The process's address space now, in bytes.
rlim_t mapped_bytes() {
  std::FILE* const statm = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (statm != nullptr) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

void leave_a_process(useconds_t before_detaching = 0) {
  const pid_t child = fork();
  if (child != 0) return;
  // Still in the worker's group, and still the worker's child until it dies.
  if (before_detaching != 0) ::usleep(before_detaching);
  // A session of its own, then a grandchild that its parent abandons: out of
  // the worker's process group and no longer its child.
  ::setsid();
  if (fork() == 0) {
    for (;;) ::pause();
  }
  ::_exit(0);
}

// Waits while the file VEXA_FAULT_HELD names is there, once it has made it.
void hold() {
  const char* const path = std::getenv("VEXA_FAULT_HELD");
  if (path == nullptr) return;
  const int fd = ::creat(path, 0644);
  if (fd < 0) return;
  const std::string pid = std::to_string(::getpid());
  const bool written = ::write(fd, pid.data(), pid.size()) == static_cast<ssize_t>(pid.size());
  ::close(fd);
  if (!written) return;
  for (int polls = 0; polls < 6000 && ::access(path, F_OK) == 0; ++polls) ::usleep(10'000);
}

// Damage that the call survives: true when `VEXA_FAULT` asked for some.
bool damage() {
  if (fault_is("rlimit")) {
    const rlimit limit{mapped_bytes(), RLIM_INFINITY};
    ::setrlimit(RLIMIT_AS, &limit);
  } else if (fault_is("dup2-stdout")) {
    ::dup2(::open("/dev/null", O_WRONLY), STDOUT_FILENO);
  } else if (fault_is("dup2-pipe")) {
    const int empty = ::open("/dev/null", O_WRONLY);
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != empty) ::dup2(empty, fd);
    }
  } else if (fault_is("descriptors") || fault_is("scribble")) {
    // The low numbers a library may take for its own; every number, to scribble.
    const int end = fault_is("descriptors") ? 64 : 1024;
    const std::string line = "a library's own log line\n";
    for (int fd = 3; fd < end; ++fd) {
      if (::write(fd, line.data(), line.size()) < 0) continue;
    }
  } else if (fault_is("flood")) {
    const std::string block(1 << 20, 'x');
    for (int written = 0; written < 200; ++written)
      std::fwrite(block.data(), 1, block.size(), stdout);
    std::fflush(stdout);
  } else if (fault_is("leak")) {
    leave_a_process();
  } else if (fault_is("leak-segv")) {
    leave_a_process();
    std::raise(SIGSEGV);
  } else if (fault_is("leak-late-segv")) {
    leave_a_process(200'000);
    std::raise(SIGSEGV);
  } else if (fault_is("wait-child")) {
    const pid_t child = fork();
    if (child == 0) {
      hold();
      ::_exit(0);
    }
    while (child > 0 && ::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
      // interrupted: waited again
    }
  } else {
    return false;
  }
  return true;
}

// True when `open` would make a new file.
bool makes_a_file(const char* path, int flags) {
  return (flags & O_TMPFILE) == O_TMPFILE || ((flags & O_CREAT) != 0 && ::access(path, F_OK) != 0);
}

[[gnu::constructor]] void hold_constructor() {
  if (fault_is("hold-constructor")) hold();
}

}  // namespace

extern "C" {

// The CBLAS signature, with its enumerations as the int they are.
void cblas_sgemm(int order, int transpose_a, int transpose_b, int m, int n, int k, float alpha,
                 const float* a, int lda, const float* b, int ldb, float beta, float* c, int ldc) {
  const bool faults_another_call =
      fault_is("fork") || fault_is("read-only-folder") || fault_is("wrong-then-segv");
  if (++calls == faulting_call() && !faults_another_call && !damage()) misbehave();
  using Sgemm = void (*)(int, int, int, int, int, int, float, const float*, int, const float*, int,
                         float, float*, int);
  static const auto real = reinterpret_cast<Sgemm>(dlsym(RTLD_NEXT, "cblas_sgemm"));
  if (fault_is("wrong-then-segv") && calls > faulting_call()) std::raise(SIGSEGV);
  real(order, transpose_a, transpose_b, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
  // A product one off in its first element: the check's assertion fails.
  if (fault_is("wrong-then-segv") && calls == faulting_call()) c[0] += 1.0F;
}

pid_t fork() {
  if (fault_is("fork")) {
    errno = EAGAIN;
    return -1;
  }
  using Fork = pid_t (*)();
  static const auto real = reinterpret_cast<Fork>(dlsym(RTLD_NEXT, "fork"));
  return real();
}

int open(const char* path, int flags, ...) {
  // The mode comes only with flags that make a file, as a promoted int.
  int mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    std::va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, int);
    va_end(arguments);
  }
  if (fault_is("read-only-folder") && makes_a_file(path, flags)) {
    errno = EACCES;
    return -1;
  }
  using Open = int (*)(const char*, int, ...);
  static const auto real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
  return real(path, flags, mode);
}

int ftruncate(int fd, off_t length) {
  const char* const delay = std::getenv("VEXA_CUT_DELAY_MS");
  if (delay != nullptr) {
    std::array<char, 4096> path{};
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t size = ::readlink(proc.c_str(), path.data(), path.size() - 1);
    if (size > 0 &&
        std::string_view(path.data(), static_cast<std::size_t>(size)).ends_with(".xml")) {
      ::usleep(static_cast<useconds_t>(std::strtol(delay, nullptr, 10) * 1000));
    }
  }
  using Ftruncate = int (*)(int, off_t);
  static const auto real = reinterpret_cast<Ftruncate>(dlsym(RTLD_NEXT, "ftruncate"));
  return real(fd, length);
}
}
