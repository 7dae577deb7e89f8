// What the XML reports share: text made fit for an XML document, and the
// document written out.
#pragma once

#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace vexa_harness::detail {

/// `text` with each byte that XML 1.0 cannot carry (a control character other
/// than tab, newline and carriage return, or a byte outside valid UTF-8)
/// written as "\xHH", so that a check's stray output cannot make the report
/// unreadable. Markup characters are left to pugixml.
[[nodiscard]] std::string xml_text(std::string_view text);

/// Appends attribute `name` with `value`, made fit by `xml_text`.
void add_attribute(pugi::xml_node element, const char* name, std::string_view value);

/// Sets the text of `element` to `text`, made fit by `xml_text`.
void set_text(pugi::xml_node element, std::string_view text);

/// Starts `document` (empty): an XML declaration that names UTF-8, then the
/// root element `name`, which comes back.
pugi::xml_node root_element(pugi::xml_document& document, const char* name);

/// The document as text: its elements indented by two spaces, each on a line of
/// its own, an element holding only text on one line with it.
[[nodiscard]] std::string document_text(const pugi::xml_document& document);

}  // namespace vexa_harness::detail
