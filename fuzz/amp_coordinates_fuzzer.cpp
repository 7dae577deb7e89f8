// Any role, precision and 32-bit arguments: the coordinate mapping never has
// undefined behaviour, a position inside the matrix maps inside it, and a role
// outside the enumeration is refused as an AmpBlock that carries it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "vexa_codegen/storage.hpp"

namespace {

using vexa_codegen::mid::AmpOrder;
using vexa_codegen::mid::Precision;
using vexa_codegen::storage::Coordinates;
using vexa_codegen::storage::StorageError;

std::uint32_t read_u32(const std::uint8_t* bytes) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

Precision precision_of(std::uint8_t selector) {
  switch (selector % 3) {
    case 0: return Precision::F8F143{static_cast<std::int8_t>(selector)};
    case 1: return Precision::F16{};
    default: return Precision::F32{};
  }
}

// Mostly the five roles; 5 to 7 and -8 to -1 stand for values made by a cast.
AmpOrder role_of(std::uint8_t selector) {
  return static_cast<AmpOrder>(selector < 248 ? selector % 8 : selector - 256);
}

void check_inside(const std::expected<Coordinates, StorageError>& result, std::uint32_t rows,
                  std::uint32_t columns, std::uint32_t linear) {
  if (!result) return;
  if (std::uint64_t{linear} >= std::uint64_t{rows} * columns) return;
  if (result->first >= rows || result->second >= columns) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 14) return 0;
  const AmpOrder role = role_of(data[0]);
  const Precision precision = precision_of(data[1]);
  // Small extents reach the interesting shapes far more often than random words.
  const bool small = (data[1] & 0x80) != 0;
  std::uint32_t rows = read_u32(data + 2);
  std::uint32_t columns = read_u32(data + 6);
  std::uint32_t linear = read_u32(data + 10);
  if (small) {
    rows %= 257;
    columns %= 257;
    linear %= 257u * 257u;
  }
  const auto mapping =
      vexa_codegen::storage::amp_matrix_coordinates(role, precision, rows, columns, linear);
  const auto raw = std::to_underlying(role);
  if (raw < 0 || raw > std::to_underlying(AmpOrder::TransposedOutput)) {
    if (mapping != std::unexpected(StorageError{StorageError::AmpBlock{role}})) std::abort();
  }
  check_inside(mapping, rows, columns, linear);
  check_inside(vexa_codegen::storage::right_matrix_coordinates(precision, rows, columns, linear),
               rows, columns, linear);
  return 0;
}
