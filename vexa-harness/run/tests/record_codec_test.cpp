/*
 * Tests the frames that carry a `CheckRecord` through the pipe, from both sides. Records of each
 * outcome are encoded, recognised as whole frames and decoded back to equal values. The other
 * tests cut, extend or alter the bytes and expect them to be held back as incomplete, refused by
 * `decode_record`, or reported by `impossible_frame` as no frame at all.
 */
#include <catch2/catch.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "channel/record_codec.hpp"

using namespace vexa_harness;

namespace {

// Fills the fields around the outcome with awkward values: an output with a NUL inside, which
// needs its length of 8 given, and a negative duration, whose sign must survive.
CheckRecord record_with(CheckOutcome outcome) {
  return CheckRecord{.check = 7,
                     .outcome = std::move(outcome),
                     .captured_output = std::string("out\0put\n", 8),
                     .captured_error = "Error: binding has no slices\n",
                     .duration = std::chrono::nanoseconds(-3),
                     .cases = std::nullopt};
}

// The span does not own its bytes, so `text` must outlive it.
std::span<const char> bytes_of(const std::string& text) { return {text.data(), text.size()}; }

}  // namespace

TEST_CASE("every outcome crosses the pipe as it was sent", "[record codec]") {
  // The line number fits in 32 bits only when unsigned, and the empty context entry must arrive as
  // an entry, not vanish.
  Failed failed{.kind = FailureKind::Timeout,
                .message = "assertion `left == right` failed\n  left: 1\n right: 2",
                .context = {"case 17: rows 3, columns 48", "", "smallest failing variant: rows 2"},
                .file = "vexa-tests/src/gelu_reorder_check.cpp",
                .line = 4'000'000'000U,
                .case_number = 0};
  const std::vector<CheckRecord> records = {
      record_with(Passed{}),
      record_with(failed),
      record_with(Failed{}),
      record_with(Stopped{}),
      record_with(NotRun{.reason = NotRunReason::FailureLimit}),
      record_with(NotRun{.reason = NotRunReason::NotRunnable}),
      [] {
        // The counts sit at the top and near the bottom of their range, so a narrowed or swapped
        // field would show.
        CheckRecord counted = record_with(Passed{});
        counted.cases = vexa_testkit::CasesExamined{
            .available = std::numeric_limits<std::uint32_t>::max(), .walked = 1, .failed = 5};
        return counted;
      }(),
  };
  for (const CheckRecord& sent : records) {
    const std::string frame = encode_record(sent);
    CHECK(complete_frame(bytes_of(frame)) == frame.size());
    CHECK_FALSE(impossible_frame(bytes_of(frame)));
    const auto received = decode_record(bytes_of(frame));
    REQUIRE(received.has_value());
    CHECK(*received == sent);
  }
}

TEST_CASE("a frame is whole only once every byte of it has arrived", "[record codec]") {
  const std::string frame = encode_record(record_with(Passed{}));
  // Two frames back to back: the first is taken alone.
  const std::string two = frame + frame;
  // Bytes after the first frame do not disturb it: the returned size tells the reader where the
  // next one starts.
  CHECK(complete_frame(bytes_of(two)) == frame.size());
  // The cuts leave nothing, one byte less than the eight-byte length, the length alone, and all
  // but the last byte.
  for (const std::size_t cut : {std::size_t{0}, std::size_t{7}, std::size_t{8}, frame.size() - 1}) {
    CAPTURE(cut);
    CHECK_FALSE(complete_frame(std::span<const char>(frame).first(cut)).has_value());
  }
}

TEST_CASE("bytes that are no record are refused, never read as one", "[record codec]") {
  const std::string frame = encode_record(record_with(Passed{}));
  struct Row {
    const char* what;
    std::string bytes;
  };
  std::string wrong_tag = frame;
  // Index 12: eight bytes of length and a four-byte field come before the outcome's tag. A
  // `NotRun` reason follows the tag, at index 13.
  wrong_tag[8 + sizeof(std::uint32_t)] = '\x09';  // past the last outcome
  std::string bad_reason = encode_record(record_with(NotRun{}));
  bad_reason[8 + sizeof(std::uint32_t) + 1] = '\x05';  // past the last reason
  std::string bad_flag = frame;
  bad_flag[frame.size() - 5] = '\x02';  // the failed case's "given" byte
  // The first two rows have the wrong size. The other three keep their size and differ from a good
  // frame in one byte, so only a check of the value can refuse them. Unlike `complete_frame`,
  // `decode_record` wants exactly one frame, with nothing after it.
  const std::vector<Row> rows = {
      {"a frame cut short", frame.substr(0, frame.size() - 1)},
      {"a frame with a byte too many", frame + "x"},
      {"an outcome past the last", wrong_tag},
      {"a reason past the last", bad_reason},
      {"a flag neither 0 nor 1", bad_flag},
  };
  for (const Row& row : rows) {
    CAPTURE(row.what);
    CHECK_FALSE(decode_record(bytes_of(row.bytes)).has_value());
  }
}

TEST_CASE("a length no worker sends marks the bytes as someone else's", "[record codec]") {
  // A library's log line where a frame should start: its first eight bytes,
  // read as a length, are far past the largest frame.
  const std::string line = "a library's own log line\n";
  // The eight bytes are "a librar", none of them zero, so in either byte order the length is above
  // 2^56.
  CHECK(impossible_frame(bytes_of(line)));
  // `complete_frame` gives nothing here, just as for a frame still arriving; only
  // `impossible_frame` tells a reader that waiting is useless.
  CHECK_FALSE(complete_frame(bytes_of(line)).has_value());
  // Seven bytes do not make a length yet, so they are not judged.
  CHECK_FALSE(impossible_frame(std::span<const char>(line).first(7)));
}
