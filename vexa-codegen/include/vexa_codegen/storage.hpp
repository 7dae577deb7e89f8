// The storage-layout routines: which logical (row, column) element an AMP
// operand stores at a given position.
#pragma once

#include <cstdint>
#include <expected>
#include <utility>

#include "vexa_codegen/mid.hpp"
#include "vexa_codegen/storage_error.hpp"

namespace vexa_codegen::storage {

/// A logical element position: (row, column).
using Coordinates = std::pair<std::uint32_t, std::uint32_t>;

// The coordinate mapping follows here.

}  // namespace vexa_codegen::storage
