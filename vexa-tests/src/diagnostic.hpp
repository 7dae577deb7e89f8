// Host diagnostics: a single-precision matrix product through CBLAS, and the
// index routines for row-major matrices described by a shape.
#pragma once

#include <cstdint>
#include <span>

#include "vexa_testkit/error.hpp"

namespace vexa_trivial_test::diagnostic {

// The host routines follow here.

}  // namespace vexa_trivial_test::diagnostic
