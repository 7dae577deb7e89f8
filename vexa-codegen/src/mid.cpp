/*
 * Spells the layout vocabulary as text. The storage error texts embed these strings, so a changed
 * spelling here changes those too.
 */
#include "vexa_codegen/mid.hpp"

#include <utility>

#include <fmt/format.h>

namespace vexa_codegen::mid {

std::string debug_form(AmpOrder order) {
  // There is no default label: a value matching no case leaves the switch and reaches the numeric
  // form below, so a cast of -1 gives "AmpOrder(-1)".
  switch (order) {
    case AmpOrder::Left: return "Left";
    case AmpOrder::TransposedLeft: return "TransposedLeft";
    case AmpOrder::TransposedRight: return "TransposedRight";
    case AmpOrder::Output: return "Output";
    case AmpOrder::TransposedOutput: return "TransposedOutput";
  }
  // Only a cast makes other values, and a diagnostic must still tell them apart.
  return fmt::format("AmpOrder({})", std::to_underlying(order));
}

std::string debug_form(const BlockMajorOrder& order) {
  struct Visitor {
    std::string operator()(const BlockMajorOrder::Matrix& matrix) const {
      // Doubled braces are fmt's escape for literal ones; only the single pairs take arguments.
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
