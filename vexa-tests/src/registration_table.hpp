// The checks of vexa-tests, as one constant table, and the entry that runs them.
#pragma once

#include <array>
#include <span>

#include "vexa_testkit/registration.hpp"

namespace vexa_trivial_test {

/// Every check of the executable, sorted by the bytes of their names.
[[nodiscard]] std::span<const vexa_testkit::Registration* const> registrations();

/// Hands the table to the harness, which reads the command line and runs the
/// selected checks. Returns the process's exit status: 0 when every selected
/// check passed, 101 otherwise.
[[nodiscard]] int main(int argc, const char* const* argv);

}  // namespace vexa_trivial_test
