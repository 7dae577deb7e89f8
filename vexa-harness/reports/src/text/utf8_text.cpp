/*
 * Decodes the one UTF-8 character at the front of a text and tells how many bytes it takes. The
 * lead byte fixes the length and the high bits, continuation bytes add six bits each, and the
 * finished code is then checked against the ranges its length may encode. Callers step through a
 * text by dropping the returned length.
 */
#include "text/utf8_text.hpp"

namespace vexa_harness::detail {

std::optional<Utf8Character> leading_character(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto byte = [&](std::size_t at) {
    // Where char is signed, a direct conversion would sign-extend bytes from 0x80 up.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[at]));
  };
  const std::uint32_t lead = byte(0);
  if (lead < 0x80) return Utf8Character{.code = lead, .length = 1};
  Utf8Character character;
  if (lead >= 0xC2 && lead <= 0xDF) {
    character = {.code = lead & 0x1F, .length = 2};
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    character = {.code = lead & 0x0F, .length = 3};
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    character = {.code = lead & 0x07, .length = 4};
  } else {
    return std::nullopt;
  }
  // Must come before the loop, which reads up to the full length.
  if (text.size() < character.length) return std::nullopt;
  for (std::size_t at = 1; at < character.length; ++at) {
    if ((byte(at) & 0xC0) != 0x80) return std::nullopt;
    // For C3 A9, 3 shifted by six is 0xC0, and 0x29 makes it 0xE9.
    character.code = (character.code << 6) | (byte(at) & 0x3F);
  }
  // Overlong forms, surrogates, and what lies past Unicode.
  constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  const std::uint32_t code = character.code;
  // E0 9F BF decodes to 0x7FF, below the 0x800 that three bytes must reach, so it is refused.
  if (code < smallest[character.length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
    return std::nullopt;
  }
  return character;
}

}  // namespace vexa_harness::detail
