#include <catch2/catch.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "command_line/command_line.hpp"
#include "command_line_fixtures.hpp"

using namespace vexa_harness;
using namespace vexa_harness::testing;

TEST_CASE("the command line's accepted forms and the options they give", "[command_line]") {
  struct Case {
    std::vector<std::string> arguments;
    // The options the arguments change from the defaults.
    void (*expect)(RunOptions&);
  };
  const Case cases[] = {
      {{}, [](RunOptions&) {}},
      {{"-?"}, [](RunOptions& o) { o.help = true; }},
      {{"-h"}, [](RunOptions& o) { o.help = true; }},
      {{"--help"}, [](RunOptions& o) { o.help = true; }},
      // Selection arguments stay as given, in order, wherever they stand.
      {{"a", "-j", "2", "~b", "exclude:c", "\"d,e\"", "f\\,g"},
       [](RunOptions& o) {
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
         o.reporter = "xml";
         o.output_file.emplace("-");
       }},
      {{"-d", "yes"}, [](RunOptions& o) { o.show_durations = true; }},
      {{"--durations", "no"}, [](RunOptions& o) { o.show_durations = false; }},
      {{"-w", "NoAssertions"}, [](RunOptions& o) { o.warn_no_assertions = true; }},
      {{"-w", "NoTests", "--warn", "NoAssertions"},
       [](RunOptions& o) {
         o.warn_no_assertions = true;
         o.warn_no_tests = true;
       }},
      {{"--order", "decl"}, [](RunOptions& o) { o.order = RunOrder::Declared; }},
      {{"--order", "lex"}, [](RunOptions& o) { o.order = RunOrder::Lexical; }},
      {{"--order", "rand", "--rng-seed", "0"},
       [](RunOptions& o) {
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
         o.shard = vexa_testkit::Shard{0, 2};
         o.soak_for = std::chrono::seconds(60);
       }},
      {{"--progress", "auto"}, [](RunOptions& o) { o.progress = ProgressMode::Auto; }},
      {{"--progress", "always"}, [](RunOptions& o) { o.progress = ProgressMode::Always; }},
      {{"--progress=never"}, [](RunOptions& o) { o.progress = ProgressMode::Never; }},
      // Short flags run together.
      {{"-la"},
       [](RunOptions& o) {
         o.listing = Listing::Tests;
         o.abort_after = 1;
       }},
  };
  for (const Case& c : cases) {
    CAPTURE(shown(c.arguments));
    const std::expected<RunOptions, std::string> options = parsed(c.arguments);
    const std::string refusal = options ? std::string() : options.error();
    CAPTURE(refusal);
    REQUIRE(options.has_value());
    RunOptions expected;
    c.expect(expected);
    CHECK(options->selection == expected.selection);
    CHECK(*options == expected);
  }
}

TEST_CASE("the seed of \"--rng-seed time\" is the seconds since the epoch", "[command_line]") {
  const auto seconds = [] {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
  };
  const std::uint64_t before = seconds();
  const std::expected<RunOptions, std::string> options = parsed({"--rng-seed", "time"});
  const std::uint64_t after = seconds();
  REQUIRE(options.has_value());
  CHECK(options->rng_seed >= before);
  CHECK(options->rng_seed <= after);
}

TEST_CASE("the help names the program and the reporters it is given", "[command_line]") {
  // Each option's names and text come from its row, and are checked row by
  // row against the table (option_table_test.cpp).
  const std::string help = help_text("vexa-tests", reporters);
  CHECK(help.find("console, compact, junit and xml (the first is the default)") !=
        std::string::npos);
  CHECK(help.find("Usage: vexa-tests ") != std::string::npos);
}
