// Assertions that stop the running check, with the exact failure texts the
// harness reports, and the debugging forms of the values they compare.
#pragma once

#include <concepts>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

#include "vexa_testkit/fault.hpp"

namespace vexa_testkit {

/// An unsigned integer prints in decimal.
template <std::unsigned_integral T>
  requires(!std::same_as<T, bool>)
[[nodiscard]] std::string debug_form(T value) {
  return std::to_string(value);
}

/// A pair prints as "(first, second)".
template <typename A, typename B>
[[nodiscard]] std::string debug_form(const std::pair<A, B>& pair) {
  // Appended piece by piece: GCC 12 misreads a chain of `+` here as an
  // overlapping copy (-Wrestrict).
  std::string text = "(";
  text += debug_form(pair.first);
  text += ", ";
  text += debug_form(pair.second);
  text += ")";
  return text;
}

namespace detail {
[[noreturn]] void throw_not_equal(const std::string& left, const std::string& right,
                                  std::source_location where);
[[noreturn]] void throw_condition_failed(std::string_view condition, std::source_location where);

// Out of line and cold, the values taken by copy: an assertion in a hot loop
// then keeps its operands in registers instead of in memory for a failure
// that does not come.
template <typename T>
[[noreturn, gnu::cold, gnu::noinline]] void fail_not_equal(T left, T right,
                                                           std::source_location where) {
  throw_not_equal(debug_form(left), debug_form(right), where);
}
}  // namespace detail

/// A value that an equality assertion can compare and show.
template <typename T>
concept Debuggable = std::equality_comparable<T> && requires(const T& value) {
  { debug_form(value) } -> std::convertible_to<std::string>;
};

/// Stops the check unless `left == right`. The failure text has three lines:
/// "assertion `left == right` failed", "  left: " and " right: " with each
/// value's debugging form.
template <Debuggable T>
constexpr void assert_eq(const T& left, const T& right,
                         std::source_location where = std::source_location::current()) {
  if (!(left == right)) detail::fail_not_equal<T>(left, right, where);
}

/// Stops the check with "assertion failed: " and `condition` unless `holds`.
/// `condition` is the asserted condition as the check states it.
constexpr void assert_that(bool holds, std::string_view condition,
                           std::source_location where = std::source_location::current()) {
  if (!holds) detail::throw_condition_failed(condition, where);
}

}  // namespace vexa_testkit
