/*
 * Builds both texts of a storage error by visiting its variant. Neither visitor has a generic
 * fallback, so an alternative added to StorageError stops the build until both handle it.
 * Alternatives that carry data get that part spelled by mid::debug_form.
 */
#include "vexa_codegen/storage_error.hpp"

#include <fmt/format.h>

namespace vexa_codegen::storage {

std::string message(const StorageError& error) {
  struct Visitor {
    std::string operator()(const StorageError::WrongShard&) const {
      return "view does not refer to the supplied shard";
    }
    std::string operator()(const StorageError::InvalidView&) const {
      return "view extents are not a valid subset of the shard";
    }
    std::string operator()(const StorageError::MatrixRank&) const {
      return "matrix storage requires a tensor of rank at least two";
    }
    // The role is the one stored in the error, not always the caller's: a refused TransposedLeft
    // operand reads "AMP Left", because the mapping passes its base role's error on unchanged.
    std::string operator()(const StorageError::AmpBlock& block) const {
      return fmt::format("AMP {} storage dimensions are incompatible with its block shape",
                         mid::debug_form(block.role));
    }
    std::string operator()(const StorageError::BlockMajorBlock& block) const {
      return fmt::format("block-major {} storage dimensions are incompatible with its block shape",
                         mid::debug_form(block.order));
    }
    // The install consumer compares this text and the AMP Output sentence word for word, so
    // rewording either makes it exit non-zero.
    std::string operator()(const StorageError::Overflow&) const {
      return "tensor storage size overflowed";
    }
  };
  return std::visit(Visitor{}, error.kind);
}

std::string debug_form(const StorageError& error) {
  struct Visitor {
    std::string operator()(const StorageError::WrongShard&) const { return "WrongShard"; }
    std::string operator()(const StorageError::InvalidView&) const { return "InvalidView"; }
    std::string operator()(const StorageError::MatrixRank&) const { return "MatrixRank"; }
    std::string operator()(const StorageError::AmpBlock& block) const {
      return fmt::format("AmpBlock {{ role: {} }}", mid::debug_form(block.role));
    }
    // fmt does not parse an argument's own braces, so the order's record nests intact:
    // "BlockMajorBlock { order: Matrix { row_block: 4, column_block: 8 } }".
    std::string operator()(const StorageError::BlockMajorBlock& block) const {
      return fmt::format("BlockMajorBlock {{ order: {} }}", mid::debug_form(block.order));
    }
    std::string operator()(const StorageError::Overflow&) const { return "Overflow"; }
  };
  return std::visit(Visitor{}, error.kind);
}

}  // namespace vexa_codegen::storage
