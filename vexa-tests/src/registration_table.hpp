// The checks of vexa-tests, as one constant table.
#pragma once

#include <span>

#include "vexa_testkit/registration.hpp"

namespace vexa_trivial_test {

/// Every check of the executable, sorted by the bytes of their names.
[[nodiscard]] std::span<const vexa_testkit::Registration* const> registrations();

}  // namespace vexa_trivial_test
