// Reading a check's bytes as UTF-8, one character at a time: the reports whose
// formats hold characters, not bytes, keep what is well-formed and escape the
// rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vexa_harness::detail {

/// One character and the bytes its sequence takes.
struct Utf8Character {
  std::uint32_t code = 0;
  std::size_t length = 0;
};

/// The character whose well-formed UTF-8 sequence starts `text`; none when
/// `text` is empty or starts otherwise: a stray continuation byte, an overlong
/// form, an encoded surrogate, a code past U+10FFFF, a cut-off sequence.
[[nodiscard]] std::optional<Utf8Character> leading_character(std::string_view text);

}  // namespace vexa_harness::detail
