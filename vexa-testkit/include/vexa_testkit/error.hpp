// The general error value that checks and host routines return, and the checked
// integer conversion that produces its most common cause.
#pragma once

#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexa_testkit {

/// A typed error that can be moved into an `Error`: it has a message for people.
template <typename E>
concept MessageError = requires(const E& error) {
  { message(error) } -> std::convertible_to<std::string>;
};

namespace detail {
// Outside `Error`, whose own `message()` would hide the typed error's.
template <MessageError E>
std::string message_of(const E& typed) {
  return message(typed);
}
}  // namespace detail

/// A failure that a routine hands back to its caller: a human-readable message,
/// exact to the character, with no underlying cause.
class Error {
 public:
  /// From a fixed or already formatted text.
  explicit Error(std::string message) : message_(std::move(message)) {}

  /// From a typed error, whose message it takes over.
  template <MessageError E>
  explicit Error(const E& typed) : message_(detail::message_of(typed)) {}

  [[nodiscard]] const std::string& message() const noexcept { return message_; }

  /// Lines that say where the failing check was, such as "case 17: rows 3,
  /// columns 48", innermost first. They are reported beside the error and are
  /// no part of its message or debugging form.
  [[nodiscard]] const std::vector<std::string>& context() const noexcept { return context_; }
  void add_context(std::string line) { context_.push_back(std::move(line)); }

  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::string message_;
  std::vector<std::string> context_;
};

/// The diagnostic text of an error: its message, as no error here carries a cause.
[[nodiscard]] inline const std::string& debug_form(const Error& error) noexcept {
  return error.message();
}

/// Success with a `T`, or the `Error` that prevented it.
template <typename T>
using Result = std::expected<T, Error>;

/// The typed error of an integer conversion whose value does not fit the target type.
struct IntegerConversionError {
  friend constexpr bool operator==(IntegerConversionError, IntegerConversionError) = default;
};

[[nodiscard]] inline std::string message(IntegerConversionError) {
  return "out of range integral type conversion attempted";
}

/// `value` as a `To`, or the integer-conversion error when it does not fit.
template <std::integral To, std::integral From>
[[nodiscard]] constexpr Result<To> checked_conversion(From value) {
  if (!std::in_range<To>(value)) return std::unexpected(Error(IntegerConversionError{}));
  return static_cast<To>(value);
}

/// The value held by `optional`, or an error carrying `context` when it holds none.
template <typename T>
[[nodiscard]] Result<T> value_or_context(std::optional<T> optional, std::string_view context) {
  if (!optional) return std::unexpected(Error(std::string(context)));
  return *std::move(optional);
}

}  // namespace vexa_testkit
