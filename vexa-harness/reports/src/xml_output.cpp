/*
 * Makes text fit for XML 1.0 and assembles, fills and serialises pugixml documents. The UTF-8
 * check is done here in full: a length of 0 tells the filter to escape one byte, and another
 * length tells it to copy that many. A caller starts the document with its root element, adds
 * attributes and text through the filtering helpers, and asks for the string last.
 */
#include "xml_output.hpp"

#include <cstddef>
#include <cstdint>
#include <utility>

#include <fmt/format.h>

namespace vexa_harness::detail {
namespace {

// The length of the UTF-8 sequence that starts `text` (not empty) when it is
// valid and encodes a character XML 1.0 allows; 0 otherwise.
std::size_t xml_character_length(std::string_view text) {
  const auto byte = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[at]));
  };
  const std::uint32_t lead = byte(0);
  // A single byte is settled here, so the tables and checks below deal only with sequences of two
  // to four bytes.
  if (lead < 0x80) return lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r' ? 1 : 0;
  std::size_t length = 0;
  std::uint32_t code = 0;
  // C0 and C1 are left out because they could only start overlong forms of ASCII; they fall
  // through to the refusal.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  // Keeps the loop from reading past the end when a sequence is cut off.
  if (text.size() < length) return 0;
  for (std::size_t at = 1; at < length; ++at) {
    if ((byte(at) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at) & 0x3F);
  }
  // Overlong forms, surrogates, the two non-characters XML excludes, and what
  // lies past Unicode.
  constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // The length indexes the table: F0 80 80 80 has length 4 and code 0, below 0x10000, so it is
  // refused. ED A0 80 decodes to 0xD800, the first surrogate.
  if (code < smallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
      code == 0xFFFF || code > 0x10FFFF) {
    return 0;
  }
  return length;
}

struct StringWriter final : pugi::xml_writer {
  void write(const void* data, std::size_t size) override {
    text.append(static_cast<const char*>(data), size);
  }
  std::string text;
};

}  // namespace

std::string xml_text(std::string_view text) {
  std::string fit;
  // Enough when nothing is escaped; an escaped byte takes four characters, so the string may still
  // grow.
  fit.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = xml_character_length(text);
    if (length == 0) {
      fit += fmt::format("\\x{:02X}", static_cast<unsigned char>(text.front()));
      text.remove_prefix(1);
    } else {
      fit += text.substr(0, length);
      text.remove_prefix(length);
    }
  }
  return fit;
}

void add_attribute(pugi::xml_node element, const char* name, std::string_view value) {
  element.append_attribute(name).set_value(xml_text(value).c_str());
}

void set_text(pugi::xml_node element, std::string_view text) {
  // pugixml escapes markup characters on output, so escaping them here as well would double them.
  element.text().set(xml_text(text).c_str());
}

pugi::xml_node root_element(pugi::xml_document& document, const char* name) {
  // The declaration is appended first because XML allows nothing before it; this relies on the
  // document being empty.
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";
  return document.append_child(name);
}

std::string document_text(const pugi::xml_document& document) {
  StringWriter writer;
  document.save(writer, "  ", pugi::format_indent, pugi::encoding_utf8);
  // A member of a local object is not moved implicitly on return, so without the move the whole
  // report would be copied.
  return std::move(writer.text);
}

}  // namespace vexa_harness::detail
