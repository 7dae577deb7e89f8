/*
 * Both functions throw a `Fault` carrying the caller's position, so neither returns.
 */
#include "vexa_testkit/assert.hpp"

namespace vexa_testkit::detail {

void throw_not_equal(const std::string& left, const std::string& right,
                     std::source_location where) {
  // The values stay off the first line, so shrinking can match the same assertion failing with
  // different values.
  throw Fault("assertion `left == right` failed\n  left: " + left + "\n right: " + right, where);
}

void throw_condition_failed(std::string_view condition, std::source_location where) {
  throw Fault("assertion failed: " + std::string(condition), where);
}

}  // namespace vexa_testkit::detail
