// A line of a check's text as a YAML scalar that every consumer of a TAP
// report reads back: strict YAML readers, and Perl's TAP::Parser (prove),
// whose YAMLish reader takes only a small part of YAML.
#pragma once

#include <string>
#include <string_view>

namespace vexa_harness::detail {

/// `text` (one line) as a quoted YAML scalar, fit to stand as a map value or a
/// list item on a line of its own.
///
/// Double-quoted, with the escapes both readers decode: `\"`, `\\` and `\xHH`.
/// A byte that cannot stand in a YAML document as itself is written `\xHH`:
/// control bytes, DEL, bytes outside well-formed UTF-8, and each byte of a
/// character YAML reads as a line break or refuses (U+0080 to U+009F, U+2028,
/// U+2029, U+FFFE, U+FFFF). Well-formed UTF-8 stays as it is, so the report
/// reads as written. A strict reader, and TAP::Parser, which decodes each
/// line of a version 13 stream from a process as UTF-8, get the text back
/// when it is printable UTF-8, and the character U+00HH for each escaped byte
/// of 0x80 and above: a YAML string holds characters, not bytes, and that is
/// the one escape both readers take. (TAP::Parser reading a file leaves the
/// lines undecoded and gets every byte back as it was.)
///
/// A colon that YAMLish would take for a list item's key (one that ends the
/// first word, or begins the second, followed by a space, a no-break or wide
/// one too) is written `\x3A`.
///
/// YAMLish cannot read a double-quoted scalar longer than 65,534 characters,
/// so a longer one is single-quoted, where nothing can be escaped: there a
/// byte that cannot stand as itself, and a colon YAMLish would misread, stand
/// as the four characters `\xHH`, as the XML reports write them, and both
/// readers read those characters.
[[nodiscard]] std::string yaml_scalar(std::string_view text);

}  // namespace vexa_harness::detail
