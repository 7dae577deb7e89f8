// For tests of the JUnit and XML reporters: a report read back as XML, and
// what its elements hold, as text a test can compare.
#pragma once

#include <catch2/catch.hpp>

#include <string>
#include <vector>

#include <pugixml.hpp>

namespace vexa_harness::testing {

// The report read back, its XML declaration kept.
inline pugi::xml_document parsed(const std::string& text) {
  pugi::xml_document document;
  const pugi::xml_parse_result result =
      document.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_declaration);
  INFO(text);
  REQUIRE(result);
  return document;
}

inline std::vector<pugi::xml_node> elements(const pugi::xml_node& node, const char* xpath) {
  std::vector<pugi::xml_node> found;
  for (const pugi::xpath_node& match : node.select_nodes(xpath)) found.push_back(match.node());
  return found;
}

// The string value of an XPath expression.
inline std::string evaluated(const pugi::xml_node& node, const char* xpath) {
  return pugi::xpath_query(xpath).evaluate_string(node);
}

// The names of an element's children, in order: "Failure OverallResult".
inline std::string child_names(const pugi::xml_node& element) {
  std::string names;
  for (const pugi::xml_node& child : element.children()) {
    if (!names.empty()) names += ' ';
    names += child.name();
  }
  return names;
}

// Each element's attributes, "name=value" joined by spaces, in order.
inline std::string attributes(const pugi::xml_node& element) {
  std::string text;
  for (const pugi::xml_attribute& attribute : element.attributes()) {
    if (!text.empty()) text += ' ';
    text += attribute.name();
    text += '=';
    text += attribute.value();
  }
  return text;
}

}  // namespace vexa_harness::testing
