/*
 * Pins the "tap" reporter's output in two ways: one full report of `mixed_run`, then many single
 * texts sent through `yaml_scalars` to see how they are quoted. The helper puts a text into a
 * failed check, writes the report and cuts out the two places where the first line appears. Both
 * must hold the same scalar, since a reader parses them by the same rules.
 */
#include <catch2/catch.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "reporter_fixtures.hpp"

using namespace vexa_harness;
using namespace vexa_harness::testing;
using namespace std::string_literals;

TEST_CASE("the TAP report is one test point per check, with a YAML block for each that failed",
          "[reporters]") {
  // The raw string needs the `tap` delimiter because the report itself contains a parenthesis
  // followed by a quote, as in "(3, 16)", which would end a plain raw string. Check 5 was stopped,
  // so it is "not ok" but has no `at:`; check 6 was not run and counts as "ok" with a SKIP
  // directive.
  CHECK(report("tap", mixed_run()) == R"tap(TAP version 13
1..6
ok 1 - fixture::passes
not ok 2 - fixture::fails_equality_in_case
  ---
  message: "assertion `left == right` failed"
  lines:
    - "assertion `left == right` failed"
    - "  left: (3, 16)"
    - " right: (3, 17)"
    - "case 2: rows 28, inner 24, columns 16, transpose_left true, transpose_right false"
  severity: fail
  at: "vexa-harness/process_tests/harness/fixture_checks.cpp:40"
  ...
not ok 3 - fixture::returns_error
  ---
  message: "the test returned a termination value with a non-zero status code (1) which indicates a failure"
  lines:
    - "the test returned a termination value with a non-zero status code (1) which indicates a failure"
  severity: fail
  at: "vexa-harness/process_tests/harness/fixture_checks.cpp:58"
  ...
not ok 4 - fixture::aborts
  ---
  message: "the worker running the check died on SIGABRT"
  lines:
    - "the worker running the check died on SIGABRT"
  severity: fail
  at: "vexa-harness/process_tests/harness/fixture_checks.cpp:62"
  ...
not ok 5 - fixture::runs_long
  ---
  message: "the run was interrupted by SIGTERM before the check ended"
  lines:
    - "the run was interrupted by SIGTERM before the check ended"
  severity: interrupted
  ...
ok 6 - fixture::never_starts # SKIP the run reached its allowed number of failures before the check started
Bail out! the run was interrupted by SIGTERM
)tap");
}

namespace {

// The report of one check that failed with `text`, and what stands after
// "message: " and after the first "- " of its YAML block.
struct YamlScalars {
  std::string report, message, first_line;
};

// Starts from a record with an empty context, so the lines in the block come from `text` alone.
// Clearing the interruption leaves a run with just one failed check.
YamlScalars yaml_scalars(const std::string& text) {
  FinishedRun run = mixed_run();
  run.checks = {failed_with_error()};
  run.interrupted_by.reset();
  // `std::get` throws unless the outcome is a `Failed`, so the fixture used above has to be a
  // failure.
  std::get<Failed>(run.checks[0].record.outcome).message = text;
  YamlScalars found{.report = report("tap", run), .message = {}, .first_line = {}};
  // Returns the rest of the line after `mark`, or "(none)" when the mark is absent, as happens for
  // the lines of an empty text. Marks begin with a line feed so that they match only at the start
  // of a line.
  const auto after = [&](std::string_view mark) {
    const std::size_t start = found.report.find(mark);
    if (start == std::string::npos) return std::string("(none)");
    const std::size_t from = start + mark.size();
    return found.report.substr(from, found.report.find('\n', from) - from);
  };
  found.message = after("\n  message: ");
  found.first_line = after("\n  lines:\n    - ");
  return found;
}

}  // namespace

TEST_CASE("the TAP report's YAML carries any line in a form prove and strict YAML read back",
          "[reporters]") {
  struct Case {
    const char* what;
    std::string text;
    std::string scalar;
  };
  const std::string long_line(100'000, 'x');
  // With its two quotes this makes a scalar of 65,536 characters. One more y, in the row built
  // from it, switches to single quotes.
  const std::string longest_double_quoted(65'534, 'y');
  // A colon is written as \x3A when it follows the first word, with or without spaces between, and
  // a space comes after it. So "x : b" is changed, while "case 17: rows" is not, its colon
  // following the second word, nor is "  left: (3, 16)", whose first word is indented. Where a hex
  // escape is followed by the letter b, the literal is split in two, or the b would be read as
  // another hex digit.
  const Case cases[] = {
      {"quotes and backslashes", R"(a "quoted" \ path\)", R"("a \"quoted\" \\ path\\")"},
      {"a single quote", "it's", R"("it's")"},
      {"a NUL", "a\0b"s, R"("a\x00b")"},
      {"control bytes and DEL", "\r\x1b[31mred\t\x7f\x01\x1f",
       R"("\x0D\x1B[31mred\x09\x7F\x01\x1F")"},
      {"escapes written out", R"(\x41 \z \")", R"("\\x41 \\z \\\"")"},
      {"comment signs", "# a #b", R"("# a #b")"},
      {"a leading dash", "- item: x", R"("- item: x")"},
      {"a document start", "---", R"("---")"},
      {"a document end", "...", R"("...")"},
      // YAMLish reads an item whose first word ends in ": " as a map.
      {"a replay line", "replay: ./vexa-tests check --soak 101 --case 10017",
       R"("replay\x3A ./vexa-tests check --soak 101 --case 10017")"},
      {"a first word ending in a colon and a space", "a: ", R"("a\x3A ")"},
      {"a colon after spaces", " : b", R"(" \x3A b")"},
      {"a colon after the first word", "x : b", R"("x \x3A b")"},
      // Once TAP::Parser decodes a line, Perl's \s takes no-break and wide spaces too.
      {"a colon before a no-break space", "replay:\xc2\xa0x", "\"replay\\x3A\xc2\xa0x\""},
      {"a colon after a wide space", "\xe3\x80\x80: x", "\"\xe3\x80\x80\\x3A x\""},
      {"a colon after spaces, wide ones among them", "a\xe3\x80\x80 \xe3\x80\x80: c",
       "\"a\xe3\x80\x80 \xe3\x80\x80\\x3A c\""},
      {"a colon that ends the first word only while the line is bytes",
       "a\xe2\x80\x80"
       "b: c",
       "\"a\xe2\x80\x80"
       "b\\x3A c\""},
      {"colons YAMLish reads as text", "case 17: rows 3, columns 48",
       R"("case 17: rows 3, columns 48")"},
      {"a colon in an indented line", "  left: (3, 16)", R"~("  left: (3, 16)")~"},
      {"a colon inside a word", "a:b c: d", R"("a:b c: d")"},
      {"bytes outside UTF-8: stray, overlong, surrogate, cut off",
       "\xff \xe0\x80\xaf \xed\xa0\x80 \xe2\x82", R"("\xFF \xE0\x80\xAF \xED\xA0\x80 \xE2\x82")"},
      {"UTF-8", "\xc2\xb5s \xf0\x9f\x98\x80 \xc2\xa0", "\"\xc2\xb5s \xf0\x9f\x98\x80 \xc2\xa0\""},
      {"characters YAML reads as line breaks or refuses",
       "\xc2\x85 \xe2\x80\xa8 \xe2\x80\xa9 \xc2\x80 \xef\xbf\xbf",
       R"("\xC2\x85 \xE2\x80\xA8 \xE2\x80\xA9 \xC2\x80 \xEF\xBF\xBF")"},
      {"the longest line YAMLish reads double-quoted", longest_double_quoted,
       '"' + longest_double_quoted + '"'},
      {"a longer line, single-quoted", "y" + longest_double_quoted,
       "'y" + longest_double_quoted + "'"},
      {"a 100 KB line", long_line, '\'' + long_line + '\''},
      // Nothing can be escaped between single quotes: the escapes stand as text.
      {"a 100 KB line that holds what double quotes escape",
       "replay: it's \"\\\" \x1b\xff" + long_line,
       R"('replay\x3A it''s "\" \x1B\xFF)" + long_line + '\''},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    const YamlScalars found = yaml_scalars(c.text);
    // Each text is a single line, so the message and the first item of `lines` are expected to be
    // identical.
    CHECK(found.message == c.scalar);
    CHECK(found.first_line == c.scalar);
  }
}

TEST_CASE("the TAP report keeps every line of a text, empty ones too", "[reporters]") {
  // The message takes the first line only, and the empty second line stays as an item `""`. The
  // colon rule applies to each line by itself, so the third line has its colon escaped although it
  // does not begin the text.
  const YamlScalars found = yaml_scalars("first\n\nreplay: x --case 3");
  CHECK(found.report.find("  message: \"first\"\n  lines:\n    - \"first\"\n    - \"\"\n    - "
                          "\"replay\\x3A x --case 3\"\n  severity: fail\n") != std::string::npos);
  // An empty text gives an empty list, not a list with one empty item.
  CHECK(yaml_scalars("").report.find("  message: \"\"\n  lines: []\n  severity: fail\n") !=
        std::string::npos);
}
