// Guarded integer arithmetic and indexing: a result that does not fit its type,
// a zero divisor or an index past the end stops the running check with a Fault;
// and the choice, for a walk written once, between these and plain operations.
#pragma once

#include <concepts>
#include <cstddef>
#include <source_location>
#include <span>
#include <utility>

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

/// The guarded operations, for a walk written once over a choice of
/// arithmetic (`Guarded` or `Unguarded`, passed as its first argument): each
/// stops the check with its fault, reported at the walk's own line.
struct Guarded {
  template <std::unsigned_integral T>
  [[nodiscard]] static constexpr T add(
      T a, T b, std::source_location where = std::source_location::current()) {
    return checked_add(a, b, where);
  }

  template <std::unsigned_integral T>
  [[nodiscard]] static constexpr T mul(
      T a, T b, std::source_location where = std::source_location::current()) {
    return checked_mul(a, b, where);
  }

  template <typename Container, std::unsigned_integral I>
  [[nodiscard]] static constexpr decltype(auto) at(
      Container& items, I index, std::source_location where = std::source_location::current()) {
    return checked_at(items, index, where);
  }
};

/// The same operations plain, for a walk that has shown, before it starts,
/// that none of them can leave its type or its container: its shape bounds
/// every result. A walk that cannot show it takes `Guarded` instead, so a
/// fault is still reported where it happens.
struct Unguarded {
  template <std::unsigned_integral T>
  [[nodiscard]] static constexpr T add(T a, T b) {
    return static_cast<T>(a + b);
  }

  template <std::unsigned_integral T>
  [[nodiscard]] static constexpr T mul(T a, T b) {
    return static_cast<T>(a * b);
  }

  template <typename Container, std::unsigned_integral I>
  [[nodiscard]] static constexpr decltype(auto) at(Container& items, I index) {
    return std::span(items)[index];
  }
};

/// `Guarded` or `Unguarded`.
template <typename Ops>
concept Arithmetic = std::same_as<Ops, Guarded> || std::same_as<Ops, Unguarded>;

/// `walk(Unguarded{})` when `proven` (the caller has shown that no operation
/// of the walk can overflow or index past an end), else `walk(Guarded{})`.
template <typename Walk>
[[nodiscard]] constexpr decltype(auto) with_arithmetic(bool proven, Walk&& walk) {
  if (proven) return std::forward<Walk>(walk)(Unguarded{});
  return std::forward<Walk>(walk)(Guarded{});
}

}  // namespace vexa_testkit
