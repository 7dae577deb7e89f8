// The process entry of vexa-tests and the test entry that hands the table to
// the harness.
#include <cstdio>
#include <cstdlib>

#include "registration_table.hpp"
#include "vexa_harness/harness.hpp"

namespace vexa_trivial_test {

/// Hands the table to the harness, which reads the command line and runs the
/// selected checks. Returns the process's exit status: 0 when every selected
/// check passed, 101 otherwise. Only the process entry below calls it.
[[nodiscard]] int main(int argc, const char* const* argv) {
  return vexa_harness::run_harness(registrations(), argc, argv);
}

}  // namespace vexa_trivial_test

namespace {

// The first code of ours that runs, before any library's initializer: a
// signal that comes this early waits for the run to take it. Only the dynamic
// loader, mapping the libraries, runs before it.
[[gnu::used, gnu::section(".preinit_array")]] constexpr auto block_run_signals =
    &vexa_harness::block_run_signals_early;

}  // namespace

// The report is written and closed by now. The exit handlers of the loaded
// libraries (OpenBLAS's shutdown, libgfortran's, the C++ streams') would only
// free memory the kernel takes back anyway, and each page they write is one
// the harness shares with its workers since the fork: a copy for nothing.
// Under AddressSanitizer the handlers run, for its leak check.
#if defined(__SANITIZE_ADDRESS__)
#define VEXA_RUN_EXIT_HANDLERS
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEXA_RUN_EXIT_HANDLERS
#endif
#endif

int main(int argc, char** argv) {
  const int status = vexa_trivial_test::main(argc, argv);
#ifdef VEXA_RUN_EXIT_HANDLERS
  return status;
#else
  static_cast<void>(std::fflush(nullptr));
  std::_Exit(status);
#endif
}
