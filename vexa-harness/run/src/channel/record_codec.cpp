/*
 * Turns a check record into a length-prefixed frame and back. Fields are written as raw bytes in
 * the machine's own layout with no names or type marks, so each reading function must take them in
 * the exact order and width its writing counterpart used. A receiver can test the start of its
 * buffer with impossible_frame and complete_frame, then hand exactly one frame to decode_record.
 * Decoding refuses input that is short, has bytes left over, or holds an outcome tag, failure kind
 * or not-run reason beyond the accepted range.
 */
#include "channel/record_codec.hpp"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

// Hand-written rather than a serialization library: a frame crosses a pipe
// between two copies of one program, so there is no versioning or peer to
// agree with, and the record is a few integers and strings.
namespace vexa_harness {
namespace {

enum class OutcomeTag : std::uint8_t { Passed, Failed, Stopped, NotRun };

class Writer {
 public:
  template <typename T>
    requires std::is_trivially_copyable_v<T>
  void put(T value) {
    // Copying through a byte array keeps fields packed with no padding between them, so the reader
    // must not assume alignment and copies them out the same way.
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes_.append(raw, sizeof(T));
  }
  // The length goes first in eight bytes, so text may hold zero bytes or newlines: "abc" takes 11
  // bytes, and an empty string takes 8.
  void put(const std::string& text) {
    put(std::uint64_t{text.size()});
    bytes_ += text;
  }
  [[nodiscard]] std::string take() && { return std::move(bytes_); }

 private:
  std::string bytes_;
};

class Reader {
 public:
  explicit Reader(std::span<const char> bytes) : bytes_(bytes) {}

  template <typename T>
    requires std::is_trivially_copyable_v<T>
  [[nodiscard]] bool get(T& value) {
    // On a short input neither the value nor the position changes.
    if (bytes_.size() < sizeof(T)) return false;
    std::memcpy(&value, bytes_.data(), sizeof(T));
    bytes_ = bytes_.subspan(sizeof(T));
    return true;
  }
  [[nodiscard]] bool get(std::string& text) {
    std::uint64_t size = 0;
    // The length is compared with what remains before anything is allocated, so a garbled length
    // ends in a refusal instead of a huge string. By then the length itself has been consumed, so
    // a reader that failed here cannot be retried.
    if (!get(size) || bytes_.size() < size) return false;
    text.assign(bytes_.data(), size);
    bytes_ = bytes_.subspan(size);
    return true;
  }
  [[nodiscard]] bool at_end() const { return bytes_.empty(); }

 private:
  std::span<const char> bytes_;
};

void put_optional(Writer& out, std::optional<std::uint32_t> value) {
  // The flag and the number are both written even when there is no value, which keeps the field at
  // five bytes: 17 becomes flag 1 and 17, nothing becomes flag 0 and 0.
  out.put(std::uint8_t{value.has_value()});
  out.put(value.value_or(0));
}

[[nodiscard]] bool get_optional(Reader& in, std::optional<std::uint32_t>& value) {
  std::uint8_t given = 0;
  std::uint32_t held = 0;
  // A flag other than 0 or 1 marks garbled bytes. With flag 0 the target is left as it was, so
  // callers pass one that starts empty.
  if (!in.get(given) || !in.get(held) || given > 1) return false;
  if (given != 0) value = held;
  return true;
}

void put_outcome(Writer& out, const CheckOutcome& outcome) {
  std::visit(
      [&](const auto& end) {
        using End = std::decay_t<decltype(end)>;
        if constexpr (std::is_same_v<End, Passed>) {
          out.put(OutcomeTag::Passed);
        } else if constexpr (std::is_same_v<End, Failed>) {
          out.put(OutcomeTag::Failed);
          out.put(end.kind);
          out.put(end.message);
          out.put(std::uint64_t{end.context.size()});
          for (const std::string& line : end.context) out.put(line);
          out.put(end.file);
          out.put(end.line);
          put_optional(out, end.case_number);
        } else if constexpr (std::is_same_v<End, Stopped>) {
          out.put(OutcomeTag::Stopped);
        } else {
          // Makes a new kind of outcome fail to compile here until it gets a branch of its own,
          // rather than be sent as a check that did not run.
          static_assert(std::is_same_v<End, NotRun>);
          out.put(OutcomeTag::NotRun);
          out.put(end.reason);
        }
      },
      outcome);
}

bool get_failed(Reader& in, Failed& failed) {
  std::uint64_t lines = 0;
  // The kind is copied in as raw bytes and may hold a value no enumerator has, hence the bound. An
  // enumerator placed after Channel would be refused until this bound moves with it.
  if (!in.get(failed.kind) || failed.kind > FailureKind::Channel || !in.get(failed.message) ||
      !in.get(lines)) {
    return false;
  }
  // The count is not checked beforehand, but each line needs at least its eight length bytes, so a
  // false count soon runs out of input and fails.
  for (std::uint64_t at = 0; at < lines; ++at) {
    if (!in.get(failed.context.emplace_back())) return false;
  }
  return in.get(failed.file) && in.get(failed.line) && get_optional(in, failed.case_number);
}

bool get_outcome(Reader& in, CheckOutcome& outcome) {
  OutcomeTag tag{};
  if (!in.get(tag)) return false;
  switch (tag) {
    case OutcomeTag::Passed: outcome = Passed{}; return true;
    case OutcomeTag::Failed: {
      Failed failed;
      if (!get_failed(in, failed)) return false;
      outcome = std::move(failed);
      return true;
    }
    case OutcomeTag::Stopped: outcome = Stopped{}; return true;
    case OutcomeTag::NotRun: {
      NotRun not_run;
      if (!in.get(not_run.reason) || not_run.reason > NotRunReason::NotRunnable) return false;
      outcome = not_run;
      return true;
    }
  }
  return false;  // a tag outside the enumeration
}

}  // namespace

std::string encode_record(const CheckRecord& record) {
  Writer body;
  body.put(record.check);
  put_outcome(body, record.outcome);
  body.put(record.captured_output);
  body.put(record.captured_error);
  body.put(std::int64_t{record.duration.count()});
  // This flag tells a record without case counts from one whose counts are zero; the counts follow
  // in both cases, so the layout stays the same.
  body.put(std::uint8_t{record.cases.has_value()});
  const vexa_testkit::CasesExamined cases = record.cases.value_or(vexa_testkit::CasesExamined{});
  body.put(cases.available);
  body.put(cases.walked);
  put_optional(body, cases.failed);
  std::string fields = std::move(body).take();
  Writer frame;
  // Writing the finished body as a string supplies the frame's length: a body of 100 bytes gives a
  // frame of 108.
  frame.put(fields);
  return std::move(frame).take();
}

std::optional<std::size_t> complete_frame(std::span<const char> bytes) {
  std::uint64_t size = 0;
  if (bytes.size() < sizeof size) return std::nullopt;
  std::memcpy(&size, bytes.data(), sizeof size);
  // Subtracting from the bytes at hand, which the check above proves are at least eight, avoids
  // the overflow that adding eight to a garbled length could cause. For a length of 100, 107 bytes
  // are not enough and 108 are.
  if (bytes.size() - sizeof size < size) return std::nullopt;
  return sizeof size + size;
}

bool impossible_frame(std::span<const char> bytes) {
  // Two captures at their limit and a failure message are far below this.
  constexpr std::uint64_t largest_frame = std::uint64_t{64} << 20;
  std::uint64_t size = 0;
  // Too few bytes to hold a length prove nothing yet, so the answer is false until eight have
  // come. A length of exactly 64 MiB still passes.
  if (bytes.size() < sizeof size) return false;
  std::memcpy(&size, bytes.data(), sizeof size);
  return size > largest_frame;
}

std::expected<CheckRecord, std::string> decode_record(std::span<const char> frame) {
  Reader outer(frame);
  std::string fields;
  if (!outer.get(fields) || !outer.at_end()) {
    return std::unexpected("a record frame whose length does not match its bytes");
  }
  Reader in(fields);
  CheckRecord record;
  std::int64_t nanoseconds = 0;
  std::uint8_t counted = 0;
  vexa_testkit::CasesExamined cases;
  // The reads run left to right and stop at the first failure, so this chain has to mirror the
  // order in encode_record. The final at_end refuses a body with bytes to spare.
  if (!in.get(record.check) || !get_outcome(in, record.outcome) ||
      !in.get(record.captured_output) || !in.get(record.captured_error) || !in.get(nanoseconds) ||
      !in.get(counted) || !in.get(cases.available) || !in.get(cases.walked) ||
      !get_optional(in, cases.failed) || !in.at_end()) {
    return std::unexpected("a record frame that does not hold one record");
  }
  record.duration = std::chrono::nanoseconds(nanoseconds);
  if (counted != 0) record.cases = cases;
  return record;
}

}  // namespace vexa_harness
