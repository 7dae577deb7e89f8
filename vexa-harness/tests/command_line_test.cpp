/*
 * Checks the command line parser from outside: argument lists go through `parsed`, which gives
 * either a RunOptions or one line of refusal. Two tables carry most of the work, one of accepted
 * forms with the options they must give, one of refused forms with the exact message. Two further
 * tests cover what a table cannot hold: a seed taken from the clock, and the help text. The rows
 * run independently of one another, so a new form needs just a new row in the right table.
 */
#include <catch2/catch.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "command_line/command_line.hpp"
#include "command_line_fixtures.hpp"

using namespace vexa_harness;
using namespace vexa_harness::testing;

namespace {

// Joins the arguments with a visible separator, so that a failure report shows where each one
// ends: {"-j", " 2"} reads as "-j |  2", which a plain space would blur.
std::string shown(const std::vector<std::string>& arguments) {
  return fmt::format("{}", fmt::join(arguments, " | "));
}

}  // namespace

// Each row starts from a default RunOptions and applies its own changes, then the whole result is
// compared. A row therefore also fails when parsing changes an option it does not mention. The
// lambdas capture nothing, which is what lets them convert to the plain function pointer in
// `expect`.
TEST_CASE("the command line's accepted forms and the options they give", "[command_line]") {
  struct Case {
    std::vector<std::string> arguments;
    // The options the arguments change from the defaults.
    void (*expect)(RunOptions&);
  };
  // Many number rows sit on the edge of a range: 4294967295 is the largest 32-bit value,
  // 18446744073709551615 the largest 64-bit one, and the largest shard index is one below the
  // largest count. Durations become seconds, so 10m is 600 and 2h is 7200; 1193046h is 4294965600
  // s, the last whole hour within 4294967295 s. A value may be the next argument, follow an equals
  // sign after a long name, or stand directly against a short one, as in -j4294967295.
  const Case cases[] = {
      {{}, [](RunOptions&) {}},
      {{"-?"}, [](RunOptions& o) { o.help = true; }},
      {{"-h"}, [](RunOptions& o) { o.help = true; }},
      {{"--help"}, [](RunOptions& o) { o.help = true; }},
      // Selection arguments stay as given, in order, wherever they stand.
      {{"a", "-j", "2", "~b", "exclude:c", "\"d,e\"", "f\\,g"},
       [](RunOptions& o) {
         // Quotes and backslashes survive parsing: behind the C++ escapes, the fourth item still
         // has its double quotes and the last is f\,g with one backslash. The pair -j 2 is lifted
         // out from between its neighbours.
         o.selection = {"a", "~b", "exclude:c", "\"d,e\"", "f\\,g"};
         o.jobs = 2;
       }},
      {{"[a][b]", "[a,b]"}, [](RunOptions& o) { o.selection = {"[a][b]", "[a,b]"}; }},
      // After `--` an option's name is a selection argument, and so is a lone `-`.
      {{"a", "--", "-j", "--soak"}, [](RunOptions& o) { o.selection = {"a", "-j", "--soak"}; }},
      {{"-"}, [](RunOptions& o) { o.selection = {"-"}; }},
      {{"-l"}, [](RunOptions& o) { o.listing = Listing::Tests; }},
      {{"--list-tests", "a"},
       [](RunOptions& o) {
         // A selection may go with a listing, whereas --case next to --list-tags is refused in the
         // other table.
         o.selection = {"a"};
         o.listing = Listing::Tests;
       }},
      {{"--list-test-names-only"}, [](RunOptions& o) { o.listing = Listing::TestNamesOnly; }},
      {{"-t"}, [](RunOptions& o) { o.listing = Listing::Tags; }},
      {{"--list-reporters"}, [](RunOptions& o) { o.listing = Listing::Reporters; }},
      {{"-r", "console"}, [](RunOptions& o) { o.reporter = "console"; }},
      {{"--reporter=compact"}, [](RunOptions& o) { o.reporter = "compact"; }},
      {{"-r", "junit", "-o", "report.xml"},
       [](RunOptions& o) {
         o.reporter = "junit";
         o.output_file = "report.xml";
       }},
      {{"-rxml", "--out=-"},
       [](RunOptions& o) {
         // The reporter's name stands directly against -r here. The lone - is kept as the output
         // name, so the option counts as given rather than being left empty.
         o.reporter = "xml";
         o.output_file.emplace("-");
       }},
      {{"-d", "yes"}, [](RunOptions& o) { o.show_durations = true; }},
      {{"--durations", "no"}, [](RunOptions& o) { o.show_durations = false; }},
      {{"-w", "NoAssertions"}, [](RunOptions& o) { o.warn_no_assertions = true; }},
      {{"-w", "NoTests", "--warn", "NoAssertions"},
       [](RunOptions& o) {
         // --warn may be repeated as long as the values differ, and each value sets its own flag.
         // The same value twice is refused, as the NoTests row of the other table shows.
         o.warn_no_assertions = true;
         o.warn_no_tests = true;
       }},
      {{"--order", "decl"}, [](RunOptions& o) { o.order = RunOrder::Declared; }},
      {{"--order", "lex"}, [](RunOptions& o) { o.order = RunOrder::Lexical; }},
      {{"--order", "rand", "--rng-seed", "0"},
       [](RunOptions& o) {
         // Zero is a seed like any other number, unlike the zero given to --jobs or --soak, which
         // is refused.
         o.order = RunOrder::Random;
         o.rng_seed = 0;
       }},
      {{"--rng-seed", "18446744073709551615"},
       [](RunOptions& o) { o.rng_seed = 18446744073709551615u; }},
      {{"-a"}, [](RunOptions& o) { o.abort_after = 1; }},
      // CLI11's own word for a bare flag.
      {{"--abort=true"}, [](RunOptions& o) { o.abort_after = 1; }},
      {{"-x", "1"}, [](RunOptions& o) { o.abort_after = 1; }},
      {{"--abortx", "4294967295"}, [](RunOptions& o) { o.abort_after = 4294967295u; }},
      {{"-j", "1"}, [](RunOptions& o) { o.jobs = 1; }},
      {{"-j4294967295"}, [](RunOptions& o) { o.jobs = 4294967295u; }},
      {{"--case", "0"}, [](RunOptions& o) { o.only_case = 0; }},
      {{"--case=4294967295"}, [](RunOptions& o) { o.only_case = 4294967295u; }},
      {{"--no-shrink"}, [](RunOptions& o) { o.no_shrink = true; }},
      {{"--soak", "1"}, [](RunOptions& o) { o.soak = 1; }},
      {{"--soak", "4294967295"}, [](RunOptions& o) { o.soak = 4294967295u; }},
      {{"--timeout", "0"}, [](RunOptions& o) { o.timeout_seconds = 0; }},
      {{"--timeout", "4294967295"}, [](RunOptions& o) { o.timeout_seconds = 4294967295u; }},
      {{"--in-process"}, [](RunOptions& o) { o.in_process = true; }},
      {{"--soak-for", "90s"}, [](RunOptions& o) { o.soak_for = std::chrono::seconds(90); }},
      {{"--soak-for=10m"}, [](RunOptions& o) { o.soak_for = std::chrono::seconds(600); }},
      {{"--soak-for", "2h"}, [](RunOptions& o) { o.soak_for = std::chrono::seconds(7200); }},
      {{"--soak-for", "1s"}, [](RunOptions& o) { o.soak_for = std::chrono::seconds(1); }},
      {{"--soak-for", "4294967295s"},
       [](RunOptions& o) { o.soak_for = std::chrono::seconds(4294967295); }},
      {{"--soak-for", "1193046h"}, [](RunOptions& o) { o.soak_for = std::chrono::hours(1193046); }},
      {{"--shard", "0/1"}, [](RunOptions& o) { o.shard = vexa_testkit::Shard{0, 1}; }},
      {{"--shard=3/4"}, [](RunOptions& o) { o.shard = vexa_testkit::Shard{3, 4}; }},
      {{"--shard", "4294967294/4294967295"},
       [](RunOptions& o) { o.shard = vexa_testkit::Shard{4294967294u, 4294967295u}; }},
      // A shard of a soak, and of a soak for a time.
      {{"--soak", "2", "--shard", "1/2"},
       [](RunOptions& o) {
         o.soak = 2;
         o.shard = vexa_testkit::Shard{1, 2};
       }},
      {{"--shard", "0/2", "--soak-for", "1m"},
       [](RunOptions& o) {
         // The two options are accepted in either order; 1m is stored as 60 seconds.
         o.shard = vexa_testkit::Shard{0, 2};
         o.soak_for = std::chrono::seconds(60);
       }},
      {{"--progress", "auto"}, [](RunOptions& o) { o.progress = ProgressMode::Auto; }},
      {{"--progress", "always"}, [](RunOptions& o) { o.progress = ProgressMode::Always; }},
      {{"--progress=never"}, [](RunOptions& o) { o.progress = ProgressMode::Never; }},
      // Short flags run together.
      {{"-la"},
       [](RunOptions& o) {
         // -la means -l followed by -a, so it sets the listing and also the abort count of 1 that
         // -a alone gives.
         o.listing = Listing::Tests;
         o.abort_after = 1;
       }},
  };
  for (const Case& c : cases) {
    CAPTURE(shown(c.arguments));
    const std::expected<RunOptions, std::string> options = parsed(c.arguments);
    // Calling error() on a result that holds a value is undefined, hence the condition. The text
    // is captured before the REQUIRE, so a row refused by mistake reports the parser's reason.
    const std::string refusal = options ? std::string() : options.error();
    CAPTURE(refusal);
    // Must stop the test on failure, because the lines below dereference `options`.
    REQUIRE(options.has_value());
    RunOptions expected;
    c.expect(expected);
    // Compared on its own first, so that a wrong selection shows up as two lists of strings; the
    // comparison of the whole objects after it covers the rest.
    CHECK(options->selection == expected.selection);
    CHECK(*options == expected);
  }
}

// Messages are compared in full, so rewording one in the parser means changing its rows here. They
// name an option by its long form even when the short one was typed: -j without a value gives
// "--jobs needs a value". Unknown options are quoted as typed, without any =value.
TEST_CASE("each refused command line gets one line that names the option or value",
          "[command_line]") {
  struct Case {
    std::vector<std::string> arguments;
    // A view is enough because each refusal is a string literal, which lives as long as the
    // program.
    std::string_view refusal;
  };
  // 4294967296 is one more than 32 bits hold, so it is refused like malformed digits. -j 0 is well
  // formed and has its own message, while --soak 0 shares the one for bad digits. 4294967296s
  // fails as a number; 1193047 fits, but times 3600 it is 4294969200, over the limit, so that row
  // names the maximum instead. In run-together flags the first unknown letter is reported: -s for
  // -sx, but -c for -lc, since -l is known. A forbidden pair is named in a fixed order: --soak
  // comes before --soak-for whichever was typed first.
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
    // error() may be read only when no value is held, so a row accepted by mistake ends the test
    // here. A wrong message fails only the CHECK, and the remaining rows still run.
    REQUIRE_FALSE(options.has_value());
    CHECK(options.error() == c.refusal);
  }
}

// The expected seed depends on when the parser reads the clock, so the test brackets it between
// two readings instead of expecting one number.
TEST_CASE("the seed of \"--rng-seed time\" is the seconds since the epoch", "[command_line]") {
  // duration_cast drops the fraction of a second, which gives whole seconds to compare with the
  // seed.
  const auto seconds = [] {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
  };
  // The order matters: one reading before parsing and one after. If the second turns in between,
  // say from 100 to 101, a seed of either 100 or 101 passes, where a test for equality would fail
  // now and then.
  const std::uint64_t before = seconds();
  const std::expected<RunOptions, std::string> options = parsed({"--rng-seed", "time"});
  const std::uint64_t after = seconds();
  REQUIRE(options.has_value());
  CHECK(options->rng_seed >= before);
  CHECK(options->rng_seed <= after);
}

TEST_CASE("the help names the program and every option", "[command_line]") {
  const std::string help = help_text("vexa-tests", reporters);
  // The phrase pins down how the reporters are listed, with commas and a final "and", and that the
  // first one is presented as the default.
  CHECK(help.find("console, compact, junit and xml (the first is the default)") !=
        std::string::npos);
  // The space after the name makes sure that the program's name ends there.
  CHECK(help.find("Usage: vexa-tests ") != std::string::npos);
  // This list is kept by hand: an option added to the parser is not checked in the help until its
  // names are added here.
  const std::string_view names[] = {
      "-?",         "-h",           "--help",
      "-l",         "--list-tests", "--list-test-names-only",
      "-t",         "--list-tags",  "--list-reporters",
      "-r",         "--reporter",   "-o",
      "--out",      "-d",           "--durations",
      "-w",         "--warn",       "--order",
      "--rng-seed", "-a",           "--abort",
      "-x",         "--abortx",     "-j",
      "--jobs",     "--case",       "--no-shrink",
      "--soak",     "--timeout",    "--in-process",
      "--soak-for", "--shard",      "--progress",
  };
  // A name counts as listed when a space or comma stands on both sides of it. In a run such as "
  // -a,--abort " the first name matches the space-comma form and the last the comma-space form;
  // the other two forms serve a name in the middle and a name on its own. A name directly followed
  // by a line break would not be found.
  for (const std::string_view name : names) {
    CAPTURE(name);
    // As a whole name: "-l" must not pass by being part of "--list-tests".
    const bool listed = help.find(fmt::format(" {},", name)) != std::string::npos ||
                        help.find(fmt::format(",{} ", name)) != std::string::npos ||
                        help.find(fmt::format(",{},", name)) != std::string::npos ||
                        help.find(fmt::format(" {} ", name)) != std::string::npos;
    // A CHECK rather than a REQUIRE, so one run reports all the names that are missing.
    CHECK(listed);
  }
}
