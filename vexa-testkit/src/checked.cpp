/*
 * The failing ends of checked arithmetic and indexing: no function here tests anything, each just
 * throws a Fault that carries the location it was given.
 */
#include "vexa_testkit/checked.hpp"

#include <fmt/format.h>

#include "vexa_testkit/fault.hpp"

namespace vexa_testkit::detail {

void throw_add_overflow(std::source_location where) {
  throw Fault("attempt to add with overflow", where);
}

void throw_subtract_overflow(std::source_location where) {
  throw Fault("attempt to subtract with overflow", where);
}

void throw_multiply_overflow(std::source_location where) {
  throw Fault("attempt to multiply with overflow", where);
}

void throw_divide_by_zero(std::source_location where) {
  throw Fault("attempt to divide by zero", where);
}

void throw_remainder_by_zero(std::source_location where) {
  throw Fault("attempt to calculate the remainder with a divisor of zero", where);
}

// Both numbers go into the message: length 3 and index 5 give "index out of bounds: the len is 3
// but the index is 5".
void throw_index_out_of_bounds(std::size_t length, std::size_t index, std::source_location where) {
  throw Fault(fmt::format("index out of bounds: the len is {} but the index is {}", length, index),
              where);
}

}  // namespace vexa_testkit::detail
