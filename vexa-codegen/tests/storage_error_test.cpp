/*
 * Pins the exact text and the equality of storage errors and of the order types they carry. Each
 * error has two renderings, a sentence for the user from message and a record-like form from
 * debug_form, and the sentences about block shapes embed the debugging form of the role or order.
 * The comparisons are settled at compile time, the texts at run time.
 */
#include <catch2/catch.hpp>

#include <limits>
#include <string_view>

#include "vexa_codegen/storage_error.hpp"

using vexa_codegen::mid::AmpOrder;
using vexa_codegen::mid::BlockMajorOrder;
using vexa_codegen::storage::StorageError;

TEST_CASE("storage error messages and debugging forms", "[storage]") {
  struct Case {
    StorageError error;
    std::string_view message;
    std::string_view debug;
  };
  // Neighbouring literals join into one string, so the space that ends "dimensions are " belongs
  // to the expected text. Roles appear exactly as stored: an AmpBlock made with TransposedLeft
  // prints that name, and any reduction to a base role has to happen before the error is built.
  const Case cases[] = {
      {StorageError::WrongShard{}, "view does not refer to the supplied shard", "WrongShard"},
      {StorageError::InvalidView{}, "view extents are not a valid subset of the shard",
       "InvalidView"},
      {StorageError::MatrixRank{}, "matrix storage requires a tensor of rank at least two",
       "MatrixRank"},
      {StorageError::AmpBlock{AmpOrder::Left},
       "AMP Left storage dimensions are incompatible with its block shape",
       "AmpBlock { role: Left }"},
      {StorageError::AmpBlock{AmpOrder::TransposedLeft},
       "AMP TransposedLeft storage dimensions are incompatible with its block shape",
       "AmpBlock { role: TransposedLeft }"},
      {StorageError::AmpBlock{AmpOrder::TransposedRight},
       "AMP TransposedRight storage dimensions are incompatible with its block shape",
       "AmpBlock { role: TransposedRight }"},
      {StorageError::AmpBlock{AmpOrder::Output},
       "AMP Output storage dimensions are incompatible with its block shape",
       "AmpBlock { role: Output }"},
      {StorageError::AmpBlock{AmpOrder::TransposedOutput},
       "AMP TransposedOutput storage dimensions are incompatible with its block shape",
       "AmpBlock { role: TransposedOutput }"},
      // A role made by a cast shows its raw value.
      {StorageError::AmpBlock{static_cast<AmpOrder>(7)},
       "AMP AmpOrder(7) storage dimensions are incompatible with its block shape",
       "AmpBlock { role: AmpOrder(7) }"},
      {StorageError::BlockMajorBlock{BlockMajorOrder::Matrix{4, 8}},
       "block-major Matrix { row_block: 4, column_block: 8 } storage dimensions are "
       "incompatible with its block shape",
       "BlockMajorBlock { order: Matrix { row_block: 4, column_block: 8 } }"},
      // Both ends of the field range print as plain decimals.
      {StorageError::BlockMajorBlock{BlockMajorOrder::Matrix{0, 65535}},
       "block-major Matrix { row_block: 0, column_block: 65535 } storage dimensions are "
       "incompatible with its block shape",
       "BlockMajorBlock { order: Matrix { row_block: 0, column_block: 65535 } }"},
      {StorageError::BlockMajorBlock{BlockMajorOrder::TransposedMatrix{16, 2}},
       "block-major TransposedMatrix { row_block: 16, column_block: 2 } storage dimensions are "
       "incompatible with its block shape",
       "BlockMajorBlock { order: TransposedMatrix { row_block: 16, column_block: 2 } }"},
      {StorageError::Overflow{}, "tensor storage size overflowed", "Overflow"},
  };
  for (const Case& c : cases) {
    // The debugging form differs in every row, so it is enough to tell which one failed.
    CAPTURE(c.debug);
    // The whole sentence is compared, so any change of wording in message has to be repeated in
    // the table.
    CHECK(message(c.error) == c.message);
    CHECK(debug_form(c.error) == c.debug);
  }
}

TEST_CASE("an AmpOrder prints its name or else its raw value", "[storage]") {
  struct Case {
    AmpOrder order;
    std::string_view debug;
  };
  // The raw value prints as a signed decimal: -1 keeps its sign, and both limits of int appear in
  // full. A value gets this form only when it matches no enumerator.
  const Case cases[] = {
      {AmpOrder::Left, "Left"},
      {AmpOrder::TransposedLeft, "TransposedLeft"},
      {AmpOrder::TransposedRight, "TransposedRight"},
      {AmpOrder::Output, "Output"},
      {AmpOrder::TransposedOutput, "TransposedOutput"},
      {static_cast<AmpOrder>(5), "AmpOrder(5)"},
      {static_cast<AmpOrder>(-1), "AmpOrder(-1)"},
      {static_cast<AmpOrder>(std::numeric_limits<int>::max()), "AmpOrder(2147483647)"},
      {static_cast<AmpOrder>(std::numeric_limits<int>::min()), "AmpOrder(-2147483648)"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.debug);
    CHECK(debug_form(c.order) == c.debug);
  }
}

TEST_CASE("block-major orders print in record form", "[storage]") {
  // The explicit BlockMajorOrder picks the form of the order itself, without the "BlockMajorBlock
  // { order: ... }" that surrounds it in an error.
  CHECK(debug_form(BlockMajorOrder{BlockMajorOrder::Matrix{4, 8}}) ==
        "Matrix { row_block: 4, column_block: 8 }");
  // Two unequal extremes, so exchanged fields or a number cut to fewer bits would show in the
  // text.
  CHECK(debug_form(BlockMajorOrder{BlockMajorOrder::TransposedMatrix{65535, 0}}) ==
        "TransposedMatrix { row_block: 65535, column_block: 0 }");
}

TEST_CASE("storage errors compare by variant and fields", "[storage]") {
  // Both sides are wrapped in StorageError so that its own comparison is tested, not that of the
  // bare alternatives.
  STATIC_REQUIRE(StorageError{StorageError::AmpBlock{AmpOrder::Left}} ==
                 StorageError{StorageError::AmpBlock{AmpOrder::Left}});
  // The variant is the same and only the role differs, so the fields must take part in the
  // comparison.
  STATIC_REQUIRE(StorageError{StorageError::AmpBlock{AmpOrder::Left}} !=
                 StorageError{StorageError::AmpBlock{AmpOrder::Output}});
  // Neither error has a field set here; the variant alone must tell them apart.
  STATIC_REQUIRE(StorageError{StorageError::InvalidView{}} !=
                 StorageError{StorageError::WrongShard{}});
  // The numbers are equal on both sides and only the kind of order differs, so the comparison must
  // reach into the nested order and not stop at its block sizes.
  STATIC_REQUIRE(
      StorageError{StorageError::BlockMajorBlock{BlockMajorOrder::Matrix{1, 2}}} !=
      StorageError{StorageError::BlockMajorBlock{BlockMajorOrder::TransposedMatrix{1, 2}}});
}
