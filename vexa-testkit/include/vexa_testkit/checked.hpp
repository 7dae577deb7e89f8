// Guarded integer arithmetic and indexing: a result that does not fit its type,
// a zero divisor or an index past the end stops the running check with a Fault.
#pragma once

#include <concepts>
#include <cstddef>
#include <source_location>
#include <span>

namespace vexa_testkit {

namespace detail {
// Out of line and cold, so that the guarded fast paths stay small enough to inline.
[[noreturn]] void throw_add_overflow(std::source_location where);
[[noreturn]] void throw_subtract_overflow(std::source_location where);
[[noreturn]] void throw_multiply_overflow(std::source_location where);
[[noreturn]] void throw_divide_by_zero(std::source_location where);
[[noreturn]] void throw_remainder_by_zero(std::source_location where);
[[noreturn]] void throw_index_out_of_bounds(std::size_t length, std::size_t index,
                                            std::source_location where);
}  // namespace detail

/// `a + b`; stops the check with "attempt to add with overflow" when it does not fit in T.
template <std::unsigned_integral T>
[[nodiscard]] constexpr T checked_add(
    T a, T b, std::source_location where = std::source_location::current()) {
  T sum{};
  if (__builtin_add_overflow(a, b, &sum)) detail::throw_add_overflow(where);
  return sum;
}

/// `a - b`; stops the check with "attempt to subtract with overflow" when `b > a`.
template <std::unsigned_integral T>
[[nodiscard]] constexpr T checked_sub(
    T a, T b, std::source_location where = std::source_location::current()) {
  T difference{};
  if (__builtin_sub_overflow(a, b, &difference)) detail::throw_subtract_overflow(where);
  return difference;
}

/// `a * b`; stops the check with "attempt to multiply with overflow" when it does not fit in T.
template <std::unsigned_integral T>
[[nodiscard]] constexpr T checked_mul(
    T a, T b, std::source_location where = std::source_location::current()) {
  T product{};
  if (__builtin_mul_overflow(a, b, &product)) detail::throw_multiply_overflow(where);
  return product;
}

/// `a / b`; stops the check with "attempt to divide by zero" when `b` is 0.
template <std::unsigned_integral T>
[[nodiscard]] constexpr T checked_div(
    T a, T b, std::source_location where = std::source_location::current()) {
  if (b == 0) detail::throw_divide_by_zero(where);
  return static_cast<T>(a / b);
}

/// `a % b`; stops the check with "attempt to calculate the remainder with a divisor of zero".
template <std::unsigned_integral T>
[[nodiscard]] constexpr T checked_rem(
    T a, T b, std::source_location where = std::source_location::current()) {
  if (b == 0) detail::throw_remainder_by_zero(where);
  return static_cast<T>(a % b);
}

/// Element `index` of `items`; stops the check with
/// "index out of bounds: the len is {} but the index is {}" when it is past the end.
template <typename T, std::size_t Extent, std::unsigned_integral I>
[[nodiscard]] constexpr T& checked_at(
    std::span<T, Extent> items, I index,
    std::source_location where = std::source_location::current()) {
  if (index >= items.size()) detail::throw_index_out_of_bounds(items.size(), index, where);
  return items[index];
}

/// The same for any contiguous container (a vector, an array).
template <typename Container, std::unsigned_integral I>
  requires requires(Container& c) { std::span(c); }
[[nodiscard]] constexpr decltype(auto) checked_at(
    Container& items, I index, std::source_location where = std::source_location::current()) {
  return checked_at(std::span(items), index, where);
}

}  // namespace vexa_testkit
