/*
 * Checks the command appended to a failed check's context for rerunning the failing case by
 * itself. context_after builds a failed record by hand, passes it through add_replay_line and
 * returns the resulting context lines, so no check is run here. The first test feeds it a table of
 * run options, failure kinds and case numbers and compares the whole line, flag order included.
 * The second covers shell quoting and a failure that has no case number.
 */
#include "session/replay_line.hpp"

#include <catch2/catch.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vexa_harness {
namespace {

using std::chrono::seconds;

// The context lines a failure of `kind` on `case_number` ends with, in a run
// with `options`, of a check with `case_count` default cases.
std::vector<std::string> context_after(const RunOptions& options, FailureKind kind,
                                       std::optional<std::uint32_t> case_number,
                                       std::uint32_t case_count,
                                       std::string_view program = "./vexa-tests") {
  vexa_testkit::Registration check{};
  check.name = "tests::seeded";
  check.case_count = case_count;
  Failed failed{};
  failed.kind = kind;
  failed.message = "the check failed";
  // One line is present beforehand, so the tests can see that the replay line goes after it and
  // replaces nothing.
  failed.context = {"case 3: size 7"};
  failed.case_number = case_number;
  // The report holds only the address of check, which therefore has to live until add_replay_line
  // returns.
  ReportedCheck reported{.registration = &check, .record = {}};
  reported.record.outcome = failed;
  add_replay_line(reported, program, options);
  return std::get<Failed>(reported.record.outcome).context;
}

TEST_CASE("a replay line repeats every setting of its run that changes what the replay meets",
          "[replay]") {
  struct Row {
    const char* what;
    RunOptions options;
    FailureKind kind;
    std::uint32_t case_number;
    std::string_view line;
  };
  // Each row starts from default options and changes only what it is about, so a flag in the
  // expected line comes from that change, the failure kind or the case number.
  const auto with = [](auto change) {
    RunOptions options;
    change(options);
    return options;
  };
  const auto soak = [](std::uint32_t factor) {
    return [factor](RunOptions& options) { options.soak = factor; };
  };
  // Every row has 100 default cases, numbered 0 to 99. Factor k reaches case 100k - 1, so case
  // 1234 needs 1234 / 100 + 1 = 13, and cases 105 and 150 need 2, even when the run's own factor
  // was 20. The smaller factor would also shrink the default limit: the run allowed 60 * 20 = 1200
  // s, factor 2 by itself gives 120 s, so a replay of a timeout has to state 1200.
  const Row rows[] = {
      {"a default case under a shard: the check and case alone",
       with([](RunOptions& o) { o.shard = vexa_testkit::Shard{.index = 1, .count = 2}; }),
       FailureKind::Assertion, 3, "replay: ./vexa-tests tests::seeded --case 3"},
      {"a case past the default ones: the smallest soak factor holding it", with(soak(20)),
       FailureKind::Assertion, 1234, "replay: ./vexa-tests tests::seeded --soak 13 --case 1234"},
      {"past a given time limit: that limit", with([](RunOptions& o) {
         o.soak = 2;
         o.timeout_seconds = 1;
       }),
       FailureKind::Timeout, 105,
       "replay: ./vexa-tests tests::seeded --soak 2 --case 105 --timeout 1"},
      {"a given limit, whatever the failure", with([](RunOptions& o) {
         o.soak = 2;
         o.timeout_seconds = 7;
       }),
       FailureKind::Assertion, 105,
       "replay: ./vexa-tests tests::seeded --soak 2 --case 105 --timeout 7"},
      {"no limit given, as no limit", with([](RunOptions& o) {
         o.soak = 2;
         o.timeout_seconds = 0;
       }),
       FailureKind::Signal, 105,
       "replay: ./vexa-tests tests::seeded --soak 2 --case 105 --timeout 0"},
      {"past the default limit of a soak: 60 s times the run's factor, not the replay's",
       with(soak(20)), FailureKind::Timeout, 150,
       "replay: ./vexa-tests tests::seeded --soak 2 --case 150 --timeout 1200"},
      {"past the default limit of a soak budget: 60 s plus the budget",
       with([](RunOptions& o) { o.soak_for = seconds(90); }), FailureKind::Timeout, 150,
       "replay: ./vexa-tests tests::seeded --soak 2 --case 150 --timeout 150"},
      {"past the default limit of a shard",
       with([](RunOptions& o) { o.shard = vexa_testkit::Shard{.index = 0, .count = 2}; }),
       FailureKind::Timeout, 2, "replay: ./vexa-tests tests::seeded --case 2 --timeout 60"},
      {"another failure within a default limit: none", with(soak(20)), FailureKind::Signal, 150,
       "replay: ./vexa-tests tests::seeded --soak 2 --case 150"},
      {"no shrinking", with([](RunOptions& o) {
         o.soak = 20;
         o.no_shrink = true;
       }),
       FailureKind::Assertion, 1234,
       "replay: ./vexa-tests tests::seeded --soak 13 --case 1234 --no-shrink"},
      {"in the harness's own process", with([](RunOptions& o) {
         o.soak = 20;
         o.in_process = true;
       }),
       FailureKind::Error, 1234,
       "replay: ./vexa-tests tests::seeded --soak 13 --case 1234 --in-process"},
      {"all of them", with([](RunOptions& o) {
         o.soak = 20;
         o.timeout_seconds = 30;
         o.no_shrink = true;
         o.in_process = true;
       }),
       FailureKind::Assertion, 1234,
       "replay: ./vexa-tests tests::seeded --soak 13 --case 1234 --timeout 30 --no-shrink "
       "--in-process"},
  };
  for (const Row& row : rows) {
    CAPTURE(row.what);
    const std::vector<std::string> context =
        context_after(row.options, row.kind, row.case_number, 100);
    // Ends the test when the replay line is absent, since reading context[1] would then be out of
    // bounds.
    REQUIRE(context.size() == 2);
    CHECK(context[0] == "case 3: size 7");
    CHECK(context[1] == row.line);
  }
}

TEST_CASE("a replay line is one a shell runs as printed, and only a numbered case gets one",
          "[replay]") {
  RunOptions options;
  options.soak = 2;
  // A shell takes no escape inside single quotes, so the apostrophe in the path is written by
  // closing the quotes, adding an escaped apostrophe and opening them again. Case 0 is a number
  // like any other, not a missing one, and as a default case it needs no --soak.
  CHECK(context_after(options, FailureKind::Assertion, 0, 100, "/tmp/it's here/vexa-tests") ==
        std::vector<std::string>{"case 3: size 7",
                                 "replay: '/tmp/it'\\''s here/vexa-tests' tests::seeded --case 0"});
  // With a numbered case, this limit would be repeated as --timeout. Without a number the context
  // has to stay exactly as it was.
  options.timeout_seconds = 1;
  CHECK(context_after(options, FailureKind::Timeout, std::nullopt, 0) ==
        std::vector<std::string>{"case 3: size 7"});
}

}  // namespace
}  // namespace vexa_harness
