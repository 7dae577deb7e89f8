// The little-endian F16 byte image of a binding.
#pragma once

#include "vexa_package/binding.hpp"
#include "vexa_testkit/error.hpp"

namespace vexa_trivial_test {

// packed_binding follows here.

}  // namespace vexa_trivial_test
