// The process entry of vexa-tests and the test entry that hands the table to
// the harness.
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

int main(int argc, char** argv) { return vexa_trivial_test::main(argc, argv); }
