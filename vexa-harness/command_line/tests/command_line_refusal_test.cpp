#include <catch2/catch.hpp>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "command_line/command_line.hpp"
#include "command_line_fixtures.hpp"

using namespace vexa_harness;
using namespace vexa_harness::testing;

TEST_CASE("each refused command line gets one line that names the option or value",
          "[command_line]") {
  struct Case {
    std::vector<std::string> arguments;
    std::string_view refusal;
  };
  const Case cases[] = {
      // Numbers are plain decimal digits that fit their field.
      {{"-j", "1e3"}, "--jobs takes a whole number of at least 1, not '1e3'"},
      {{"-j", "2x"}, "--jobs takes a whole number of at least 1, not '2x'"},
      {{"-j", "+2"}, "--jobs takes a whole number of at least 1, not '+2'"},
      {{"-j", "0x10"}, "--jobs takes a whole number of at least 1, not '0x10'"},
      {{"-j", "010"}, "--jobs takes a whole number of at least 1, not '010'"},
      {{"-j", " 2"}, "--jobs takes a whole number of at least 1, not ' 2'"},
      {{"--jobs=-1"}, "--jobs takes a whole number of at least 1, not '-1'"},
      {{"-j", "4294967296"}, "--jobs takes a whole number of at least 1, not '4294967296'"},
      {{"-j", "0"}, "--jobs must be at least 1"},
      {{"--case", "-1"}, "--case takes a case number, not '-1'"},
      {{"--case", "00"}, "--case takes a case number, not '00'"},
      {{"--case", "4294967296"}, "--case takes a case number, not '4294967296'"},
      {{"--case", "x"}, "--case takes a case number, not 'x'"},
      {{"--soak", "0"}, "--soak takes a whole number of at least 1, not '0'"},
      {{"--soak", "4294967296"}, "--soak takes a whole number of at least 1, not '4294967296'"},
      {{"-x", "0"}, "--abortx takes a whole number of at least 1, not '0'"},
      {{"-x", "-2"}, "--abortx takes a whole number of at least 1, not '-2'"},
      {{"--timeout", "-5"}, "--timeout takes a whole number of seconds, not '-5'"},
      {{"--timeout", "4294967296"}, "--timeout takes a whole number of seconds, not '4294967296'"},
      {{"--timeout", "1.5"}, "--timeout takes a whole number of seconds, not '1.5'"},
      {{"--rng-seed", "18446744073709551616"},
       "--rng-seed takes time or a whole number, not '18446744073709551616'"},
      {{"--rng-seed", "0x1"}, "--rng-seed takes time or a whole number, not '0x1'"},
      {{"--rng-seed", "Time"}, "--rng-seed takes time or a whole number, not 'Time'"},
      // Durations: a whole number, no sign or leading zero, then s, m or h.
      {{"--soak-for", "0s"},
       "--soak-for takes a duration such as 90s, 10m or 2h, of at least 1s, not '0s'"},
      {{"--soak-for", "90"},
       "--soak-for takes a duration such as 90s, 10m or 2h, of at least 1s, not '90'"},
      {{"--soak-for", "s"},
       "--soak-for takes a duration such as 90s, 10m or 2h, of at least 1s, not 's'"},
      {{"--soak-for", ""},
       "--soak-for takes a duration such as 90s, 10m or 2h, of at least 1s, not ''"},
      {{"--soak-for", "-1s"},
       "--soak-for takes a duration such as 90s, 10m or 2h, of at least 1s, not '-1s'"},
      {{"--soak-for", "+1s"},
       "--soak-for takes a duration such as 90s, 10m or 2h, of at least 1s, not '+1s'"},
      {{"--soak-for", "01m"},
       "--soak-for takes a duration such as 90s, 10m or 2h, of at least 1s, not '01m'"},
      {{"--soak-for", "1.5h"},
       "--soak-for takes a duration such as 90s, 10m or 2h, of at least 1s, not '1.5h'"},
      {{"--soak-for", "1 s"},
       "--soak-for takes a duration such as 90s, 10m or 2h, of at least 1s, not '1 s'"},
      {{"--soak-for", "1S"},
       "--soak-for takes a duration such as 90s, 10m or 2h, of at least 1s, not '1S'"},
      {{"--soak-for", "1d"},
       "--soak-for takes a duration such as 90s, 10m or 2h, of at least 1s, not '1d'"},
      {{"--soak-for", "90sec"},
       "--soak-for takes a duration such as 90s, 10m or 2h, of at least 1s, not '90sec'"},
      {{"--soak-for", "1h30m"},
       "--soak-for takes a duration such as 90s, 10m or 2h, of at least 1s, not '1h30m'"},
      {{"--soak-for", "4294967296s"},
       "--soak-for takes a duration such as 90s, 10m or 2h, of at least 1s, not '4294967296s'"},
      {{"--soak-for", "1193047h"}, "--soak-for takes at most 4294967295s, not '1193047h'"},
      // Shards: an index below a count, both plain decimal.
      {{"--shard", "2/2"},
       "--shard takes I/N, a shard index below a count of shards (such as 0/4), not '2/2'"},
      {{"--shard", "1/0"},
       "--shard takes I/N, a shard index below a count of shards (such as 0/4), not '1/0'"},
      {{"--shard", "0/0"},
       "--shard takes I/N, a shard index below a count of shards (such as 0/4), not '0/0'"},
      {{"--shard", "a/b"},
       "--shard takes I/N, a shard index below a count of shards (such as 0/4), not 'a/b'"},
      {{"--shard", "1"},
       "--shard takes I/N, a shard index below a count of shards (such as 0/4), not '1'"},
      {{"--shard", "/2"},
       "--shard takes I/N, a shard index below a count of shards (such as 0/4), not '/2'"},
      {{"--shard", "1/"},
       "--shard takes I/N, a shard index below a count of shards (such as 0/4), not '1/'"},
      {{"--shard", "01/2"},
       "--shard takes I/N, a shard index below a count of shards (such as 0/4), not '01/2'"},
      {{"--shard", "-1/2"},
       "--shard takes I/N, a shard index below a count of shards (such as 0/4), not '-1/2'"},
      {{"--shard", "1/2/3"},
       "--shard takes I/N, a shard index below a count of shards (such as 0/4), not '1/2/3'"},
      {{"--shard", "0/4294967296"},
       "--shard takes I/N, a shard index below a count of shards (such as 0/4), not "
       "'0/4294967296'"},
      // Words.
      {{"--progress", "yes"}, "--progress takes auto, always or never, not 'yes'"},
      {{"-r", "html"},
       "unknown reporter 'html': the reporters are console, compact, junit and xml"},
      {{"-r", "JUnit"},
       "unknown reporter 'JUnit': the reporters are console, compact, junit and xml"},
      {{"-d", "true"}, "--durations takes yes or no, not 'true'"},
      {{"-w", "NoSuchWarning"}, "--warn takes NoAssertions or NoTests, not 'NoSuchWarning'"},
      {{"--order", "random"}, "--order takes decl, lex or rand, not 'random'"},
      {{"-o", ""}, "--out takes a file name, not ''"},
      // One value per option, one occurrence per flag.
      {{"--soak", "2", "--soak", "3"}, "--soak given more than once"},
      {{"-j1", "--jobs=1"}, "--jobs given more than once"},
      {{"-o", "a", "-o", "a"}, "--out given more than once"},
      {{"-r", "xml", "-r", "junit"}, "--reporter given more than once"},
      {{"-w", "NoTests", "-w", "NoTests"}, "--warn NoTests given more than once"},
      {{"-a", "--abort"}, "--abort given more than once"},
      {{"-ll"}, "--list-tests given more than once"},
      {{"--no-shrink", "--no-shrink"}, "--no-shrink given more than once"},
      {{"--abort=false"}, "--abort takes no value, not 'false'"},
      {{"--in-process=yes"}, "--in-process takes no value, not 'yes'"},
      // Options the harness does not have.
      {{"-c", "section"}, "unknown option '-c'"},
      {{"-e"}, "unknown option '-e'"},
      {{"--benchmark-samples", "5"}, "unknown option '--benchmark-samples'"},
      {{"--benchmark-samples=5"}, "unknown option '--benchmark-samples'"},
      {{"-#"}, "unknown option '-#'"},
      {{"-s"}, "unknown option '-s'"},
      {{"-sx"}, "unknown option '-s'"},
      {{"-lc"}, "unknown option '-c'"},
      {{"--nothrow"}, "unknown option '--nothrow'"},
      // An option at the end without its value.
      {{"-j"}, "--jobs needs a value"},
      {{"-lj"}, "--jobs needs a value"},
      {{"a", "--out"}, "--out needs a value"},
      // Selection items.
      {{""}, "empty selection item in ''"},
      {{","}, "empty selection item in ','"},
      {{"a,"}, "empty selection item in 'a,'"},
      {{" , b"}, "empty selection item in ' , b'"},
      {{"a", "b,,c"}, "empty selection item in 'b,,c'"},
      {{"~"}, "empty selection item in '~'"},
      {{"exclude: "}, "empty selection item in 'exclude: '"},
      {{"\"\""}, "empty selection item in '\"\"'"},
      {{"\"a,b"}, "unclosed double quote in '\"a,b'"},
      // Combinations.
      {{"-l", "-t"}, "--list-tests and --list-tags cannot be combined"},
      {{"--list-test-names-only", "--list-reporters"},
       "--list-test-names-only and --list-reporters cannot be combined"},
      {{"-t", "--case", "3"}, "--list-tags and --case cannot be combined"},
      {{"-a", "-x", "2"}, "--abort and --abortx cannot be combined"},
      {{"--soak", "2", "--soak-for", "1s"}, "--soak and --soak-for cannot be combined"},
      {{"--soak-for", "1s", "--soak", "2"}, "--soak and --soak-for cannot be combined"},
      {{"--case", "3", "--soak-for", "1s"}, "--soak-for and --case cannot be combined"},
      {{"--case", "3", "--shard", "0/2"}, "--shard and --case cannot be combined"},
      {{"--shard", "0/2", "--shard", "1/2"}, "--shard given more than once"},
      {{"--progress", "never", "--progress", "never"}, "--progress given more than once"},
  };
  for (const Case& c : cases) {
    CAPTURE(shown(c.arguments));
    const std::expected<RunOptions, std::string> options = parsed(c.arguments);
    REQUIRE_FALSE(options.has_value());
    CHECK(options.error() == c.refusal);
  }
}
