// The mid-level storage vocabulary: element precisions, the operand roles of the
// AMP matrix unit and the orders of block-major tensors.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace vexa_codegen::mid {

/// The element precision of a stored tensor.
struct Precision {
  /// 8-bit float with a shared scale; the exponent travels with the value but no
  /// layout depends on it.
  struct F8F143 {
    std::int8_t scale_exponent = 0;
    friend constexpr bool operator==(const F8F143&, const F8F143&) = default;
  };
  struct F16 {
    friend constexpr bool operator==(const F16&, const F16&) = default;
  };
  struct F32 {
    friend constexpr bool operator==(const F32&, const F32&) = default;
  };

  std::variant<F8F143, F16, F32> kind;

  template <typename Kind>
    requires std::is_constructible_v<decltype(kind), Kind>
  constexpr Precision(Kind value) : kind(value) {}  // NOLINT(google-explicit-constructor)

  friend constexpr bool operator==(const Precision&, const Precision&) = default;
};

/// The role and orientation of a matrix operand of the AMP unit. There is no
/// plain right role: `TransposedRight` is the right operand's own layout applied
/// to the transposed matrix.
enum class AmpOrder { Left, TransposedLeft, TransposedRight, Output, TransposedOutput };

/// The order of a block-major tensor.
struct BlockMajorOrder {
  struct Matrix {
    std::uint16_t row_block = 0;
    std::uint16_t column_block = 0;
    friend constexpr bool operator==(const Matrix&, const Matrix&) = default;
  };
  struct TransposedMatrix {
    std::uint16_t row_block = 0;
    std::uint16_t column_block = 0;
    friend constexpr bool operator==(const TransposedMatrix&, const TransposedMatrix&) = default;
  };

  std::variant<Matrix, TransposedMatrix> kind;

  template <typename Kind>
    requires std::is_constructible_v<decltype(kind), Kind>
  constexpr BlockMajorOrder(Kind value) : kind(value) {}  // NOLINT(google-explicit-constructor)

  friend constexpr bool operator==(const BlockMajorOrder&, const BlockMajorOrder&) = default;
};

/// The enumerator's name as declared, for example "TransposedOutput"; a value
/// outside the enumeration, made by a cast, shows its raw value: "AmpOrder(7)".
[[nodiscard]] std::string debug_form(AmpOrder order);

/// The record form, for example "Matrix { row_block: 4, column_block: 8 }".
[[nodiscard]] std::string debug_form(const BlockMajorOrder& order);

}  // namespace vexa_codegen::mid
