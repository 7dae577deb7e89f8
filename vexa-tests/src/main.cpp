// The process entry of vexa-tests and the test entry that hands the table to
// the harness.
#include "registration_table.hpp"
#include "vexa_testkit/harness.hpp"

namespace vexa_trivial_test {

int main(int argc, const char* const* argv) {
  return vexa_testkit::run_harness(registrations(), argc, argv);
}

}  // namespace vexa_trivial_test

int main(int argc, char** argv) { return vexa_trivial_test::main(argc, argv); }
