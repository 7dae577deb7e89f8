#include "text/yaml_scalar.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "text/utf8_text.hpp"

namespace vexa_harness::detail {
namespace {

// YAMLish matches a double-quoted scalar with a pattern whose repetition Perl
// stops at 65,534 characters; past it the scalar is refused, and with it every
// test point after the block.
constexpr std::size_t yamlish_longest_double_quoted = 65'534;

enum class Quotes { Double, Single };

// Whether YAML carries the character as itself inside quotes: printable, and
// not one of the characters it reads as a line break (U+0085, U+2028, U+2029).
bool stands_as_itself(std::uint32_t code) {
  if (code < 0x80) return code >= 0x20 && code != 0x7F;
  return code >= 0xA0 && code != 0x2028 && code != 0x2029 && code != 0xFFFE && code != 0xFFFF;
}

// Perl's \s among the characters that stand as themselves in a scalar: the
// space alone while TAP::Parser reads bytes, Unicode's no-break and wide
// spaces too once it has decoded the line from UTF-8, as it does with a
// version 13 stream from a process.
bool perl_space(std::uint32_t code) {
  return code == ' ' || code == 0xA0 || code == 0x1680 || (code >= 0x2000 && code <= 0x200A) ||
         code == 0x202F || code == 0x205F || code == 0x3000;
}

// The length of the space that starts `text`, read as bytes or as decoded
// text; 0 when it starts otherwise.
std::size_t byte_space_length(std::string_view text) {
  return !text.empty() && text.front() == ' ' ? 1 : 0;
}
std::size_t space_length(std::string_view text) {
  const std::optional<Utf8Character> character = leading_character(text);
  return character && perl_space(character->code) ? character->length : 0;
}

// Where the second word of `text` starts, with the spaces `space_at` finds;
// `text.size()` when there is none.
std::size_t second_word(std::string_view text, std::size_t (*space_at)(std::string_view)) {
  std::size_t at = 0;
  while (at < text.size() && space_at(text.substr(at)) == 0) ++at;
  while (at < text.size()) {
    const std::size_t space = space_at(text.substr(at));
    if (space == 0) return at;
    at += space;
  }
  return at;
}

// YAMLish reads a list item as a map when its first word, the opening quote
// included, is followed by ":" and a space, or by spaces, ":" and a space; it
// then refuses the half-quoted key. Such a colon lies before this position,
// whether the line is read as bytes or as decoded text.
std::size_t key_colons_end(std::string_view text) {
  return std::max(second_word(text, byte_space_length), second_word(text, space_length)) + 1;
}

// What stands between the quotes.
std::string quoted_text(std::string_view text, Quotes quotes) {
  const std::size_t colons_end = key_colons_end(text);
  const auto escaped = [](char byte) {
    return fmt::format("\\x{:02X}", static_cast<unsigned char>(byte));
  };
  std::string inside;
  inside.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const char byte = text[at];
    if (byte == ':' && at < colons_end && space_length(text.substr(at + 1)) != 0) {
      inside += escaped(byte);
    } else if (quotes == Quotes::Double && (byte == '"' || byte == '\\')) {
      inside += '\\';
      inside += byte;
    } else if (quotes == Quotes::Single && byte == '\'') {
      inside += "''";
    } else {
      const std::optional<Utf8Character> character = leading_character(text.substr(at));
      if (character && stands_as_itself(character->code)) {
        inside += text.substr(at, character->length);
        at += character->length;
        continue;
      }
      inside += escaped(byte);
    }
    ++at;
  }
  return inside;
}

}  // namespace

std::string yaml_scalar(std::string_view text) {
  const std::string double_quoted = quoted_text(text, Quotes::Double);
  if (double_quoted.size() <= yamlish_longest_double_quoted) return '"' + double_quoted + '"';
  return '\'' + quoted_text(text, Quotes::Single) + '\'';
}

}  // namespace vexa_harness::detail
