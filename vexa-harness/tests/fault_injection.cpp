// A library to preload into a harness run that breaks the process the way a
// faulty library does, chosen by VEXA_FAULT:
//   segv, abort, terminate, exit0, exit3, quick-exit0 (_exit(0)), hang:
//     the call of cblas_sgemm numbered VEXA_FAULT_CALL (from 1; default 18,
//     so the GEMM check is on its case 17) does that; the calls before it
//     go to the real library.
//   fork: fork fails with EAGAIN, as when no process can be started.
// Any other value, or none, leaves both alone.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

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
  }
  for (;;) ::pause();  // hang
}

}  // namespace

extern "C" {

// The CBLAS signature, with its enumerations as the int they are.
void cblas_sgemm(int order, int transpose_a, int transpose_b, int m, int n, int k, float alpha,
                 const float* a, int lda, const float* b, int ldb, float beta, float* c, int ldc) {
  if (++calls == faulting_call()) misbehave();
  using Sgemm = void (*)(int, int, int, int, int, int, float, const float*, int, const float*, int,
                         float, float*, int);
  static const auto real = reinterpret_cast<Sgemm>(dlsym(RTLD_NEXT, "cblas_sgemm"));
  real(order, transpose_a, transpose_b, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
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
}
