// The error that the storage-layout routines return.
#pragma once

#include <string>
#include <variant>

#include "vexa_codegen/mid.hpp"

namespace vexa_codegen::storage {

/// Why a storage-layout computation failed. Has a message for people and a
/// debugging form for diagnostics; it never has an underlying cause.
struct StorageError {
  struct WrongShard {
    friend constexpr bool operator==(const WrongShard&, const WrongShard&) = default;
  };
  struct InvalidView {
    friend constexpr bool operator==(const InvalidView&, const InvalidView&) = default;
  };
  struct MatrixRank {
    friend constexpr bool operator==(const MatrixRank&, const MatrixRank&) = default;
  };
  /// The operand role whose block check failed.
  struct AmpBlock {
    mid::AmpOrder role = mid::AmpOrder::Left;
    friend constexpr bool operator==(const AmpBlock&, const AmpBlock&) = default;
  };
  /// The block-major order whose block check failed.
  struct BlockMajorBlock {
    mid::BlockMajorOrder order;
    friend constexpr bool operator==(const BlockMajorBlock&, const BlockMajorBlock&) = default;
  };
  struct Overflow {
    friend constexpr bool operator==(const Overflow&, const Overflow&) = default;
  };

  std::variant<WrongShard, InvalidView, MatrixRank, AmpBlock, BlockMajorBlock, Overflow> kind;

  template <typename Kind>
    requires std::is_constructible_v<decltype(kind), Kind>
  constexpr StorageError(Kind value) : kind(value) {}  // NOLINT(google-explicit-constructor)

  friend constexpr bool operator==(const StorageError&, const StorageError&) = default;
};

/// The human-readable text, for example
/// "AMP Left storage dimensions are incompatible with its block shape".
[[nodiscard]] std::string message(const StorageError& error);

/// The diagnostic text, for example "AmpBlock { role: Left }" or "Overflow".
[[nodiscard]] std::string debug_form(const StorageError& error);

}  // namespace vexa_codegen::storage
