#include "vexa_codegen/mid.hpp"

#include <fmt/format.h>

namespace vexa_codegen::mid {

std::string debug_form(const BlockMajorOrder& order) {
  struct Visitor {
    std::string operator()(const BlockMajorOrder::Matrix& matrix) const {
      return fmt::format("Matrix {{ row_block: {}, column_block: {} }}", matrix.row_block,
                         matrix.column_block);
    }
    std::string operator()(const BlockMajorOrder::TransposedMatrix& matrix) const {
      return fmt::format("TransposedMatrix {{ row_block: {}, column_block: {} }}", matrix.row_block,
                         matrix.column_block);
    }
  };
  return std::visit(Visitor{}, order.kind);
}

}  // namespace vexa_codegen::mid
