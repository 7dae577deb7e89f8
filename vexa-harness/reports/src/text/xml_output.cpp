/*
 * Builds XML reports on pugixml and makes arbitrary bytes fit to stand in them. Attribute values
 * and element text pass through the same filter before they reach the document tree, which a small
 * writer later collects into a string. Element and attribute names are not filtered, so callers
 * must pass valid ones.
 */
#include "text/xml_output.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "text/utf8_text.hpp"

namespace vexa_harness::detail {
namespace {

// The length of the UTF-8 sequence that starts `text` (not empty) when it is
// valid and encodes a character XML 1.0 allows; 0 otherwise.
std::size_t xml_character_length(std::string_view text) {
  const std::optional<Utf8Character> character = leading_character(text);
  if (!character) return 0;
  const std::uint32_t code = character->code;
  // Below 0x20 only three control characters pass. Surrogates and codes past U+10FFFF need no test
  // here, since the decoder has already refused them.
  const bool allowed =
      code < 0x20 ? code == '\t' || code == '\n' || code == '\r' : code != 0xFFFE && code != 0xFFFF;
  return allowed ? character->length : 0;
}

// Appends rather than assigns, because pugixml may hand over the output in several chunks.
struct StringWriter final : pugi::xml_writer {
  void write(const void* data, std::size_t size) override {
    text.append(static_cast<const char*>(data), size);
  }
  std::string text;
};

}  // namespace

std::string xml_text(std::string_view text) {
  std::string fit;
  fit.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = xml_character_length(text);
    if (length == 0) {
      fit += fmt::format("\\x{:02X}", static_cast<unsigned char>(text.front()));
      // Drops one byte only, so decoding resumes at the next one: a cut-off E2 82 becomes
      // "\xE2\x82", and a valid character after a bad byte survives.
      text.remove_prefix(1);
    } else {
      fit += text.substr(0, length);
      text.remove_prefix(length);
    }
  }
  return fit;
}

void add_attribute(pugi::xml_node element, const char* name, std::string_view value) {
  // A zero byte has become the characters "\x00" by now, so the C string is not cut short.
  element.append_attribute(name).set_value(xml_text(value).c_str());
}

void set_text(pugi::xml_node element, std::string_view text) {
  element.text().set(xml_text(text).c_str());
}

pugi::xml_node root_element(pugi::xml_document& document, const char* name) {
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";
  return document.append_child(name);
}

std::string document_text(const pugi::xml_document& document) {
  StringWriter writer;
  document.save(writer, "  ", pugi::format_indent, pugi::encoding_utf8);
  return std::move(writer.text);
}

}  // namespace vexa_harness::detail
