// For tests of where a fault or a check is reported: files of the source tree,
// and the line that holds a given piece of code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace vexa_trivial_test::testing {

/// `file`, a path inside the source tree, opened for reading.
[[nodiscard]] inline std::ifstream open_source(std::string_view file) {
  // A path, not string concatenation: GCC 12 warns falsely on `+` of a
  // constant directory whose length passes the short-string buffer.
  std::ifstream stream(std::filesystem::path(VEXA_SOURCE_DIR) / file);
  return stream;
}

/// The number (from 1) of the only line of `file`, a path inside the source
/// tree, that contains `code`; 0 when none does or more than one does.
[[nodiscard]] inline std::uint32_t line_of(std::string_view file, std::string_view code) {
  std::ifstream stream = open_source(file);
  std::uint32_t found = 0;
  std::uint32_t number = 0;
  for (std::string line; std::getline(stream, line);) {
    ++number;
    if (line.find(code) == std::string::npos) continue;
    if (found != 0) return 0;
    found = number;
  }
  return found;
}

}  // namespace vexa_trivial_test::testing
