/*
 * Checks how packed_binding turns a Binding's slices into one byte image by asking a value
 * function for each 16-bit element. The cases in one table pair a binding and scripted answers
 * with the expected calls and the expected image or error; run_recorded makes the call and
 * check_run compares both. The same table runs a second time with the fields that must not matter
 * changed. Separate tests cover an error from the value function, end offsets that overflow, and
 * which callables the BindingValueFunction concept accepts.
 */
#include <catch2/catch.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "vexa_package/binding.hpp"
#include "vexa_testkit/checked.hpp"
#include "vexa_testkit/error.hpp"
#include "vexa_testkit/fault.hpp"
#include "vexa_trivial_test/packed_binding.hpp"

namespace {

using vexa_package::Binding;
using vexa_package::RegionSlice;
using vexa_testkit::Error;
using vexa_testkit::Result;
using vexa_trivial_test::packed_binding;

constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();
const std::string conversion_error = "out of range integral type conversion attempted";

// One call of a value function, as it was made.
struct Call {
  // The slice's position in the binding's list, empty slices included, and not RegionSlice's own
  // tile field.
  std::uint16_t logical_tile;
  // Counts elements from 0 within one slice; it starts over at the next slice.
  std::uint32_t linear;
  // The slice's whole element count, size / 2, repeated on each of its calls: a size of 4 gives
  // (0, 0, 2) and (0, 1, 2).
  std::uint32_t elements;

  friend bool operator==(const Call&, const Call&) = default;
};

// Lets Catch2 print the recorded calls when a comparison fails.
std::ostream& operator<<(std::ostream& stream, const Call& call) {
  return stream << "(" << call.logical_tile << ", " << call.linear << ", " << call.elements << ")";
}

// A slice on some tile; packed_binding reads only file_offset and size.
RegionSlice slice(std::uint64_t file_offset, std::uint64_t size) {
  return {.tile = 7, .tile_address = 0x100000, .file_offset = file_offset, .size = size};
}

Binding mapped(std::vector<RegionSlice> slices) {
  // The name appears in the odd-size error, so the expected messages in the table depend on it.
  return {.name = "mapped", .dtype = "f16", .shape = {}, .slices = std::move(slices)};
}

// A written one-element slice at position 0, empty slices up to `position`,
// and `last` at `position`.
Binding with_last_at(std::size_t position, RegionSlice last) {
  // Needs a position of at least 1; at 0 the first and last slice are the same and `last` would
  // replace the written one. The filler slices end at offset 0, so they never lengthen the image.
  std::vector<RegionSlice> slices(position + 1, slice(0, 0));
  slices.front() = slice(0, 2);
  slices.back() = last;
  return mapped(std::move(slices));
}

// What one packed_binding call left behind: its image or error, and the value calls made up to
// that point, which are kept on failure too.
struct Run {
  Result<std::vector<std::uint8_t>> image;
  std::vector<Call> calls;
};

// Packs `binding` with a stateful value function that records every call and
// answers the n-th call with `values[n]`: a call out of order would put its
// value in the wrong bytes as well as show in the record.
Run run_recorded(const Binding& binding, std::vector<std::uint16_t> values) {
  std::vector<Call> calls;
  auto image = packed_binding(binding,
                              [&calls, values = std::move(values), next = std::size_t{0}](
                                  std::uint16_t logical_tile, std::uint32_t linear,
                                  std::uint32_t elements) mutable -> Result<std::uint16_t> {
                                // Recorded before the answer is looked up, and answered by call
                                // order alone, whatever the arguments say.
                                calls.push_back({logical_tile, linear, elements});
                                return vexa_testkit::checked_at(values, next++);
                              });
  // The lambda holds a reference to calls, so the vector may be moved out only now that
  // packed_binding has returned.
  return {std::move(image), std::move(calls)};
}

struct Case {
  std::string what;
  Binding binding;
  std::vector<std::uint16_t> values;  // the answers, in call order
  std::vector<Call> calls;
  std::vector<std::uint8_t> image;  // when `error` is empty
  // Empty means that the binding must pack successfully; otherwise the exact message expected.
  std::string error;
};

// The rows also pin the order of the steps. Allocation comes before the first value call; then
// slices are taken in list order, where an empty one is passed over, an odd size is reported, and
// only then is the position converted to 16 bits. That is why size 3 at position 65536 gives the
// odd-size message, and size 0 there gives no error.
std::vector<Case> cases() {
  // One byte more than a vector can ever hold. The limit depends on the standard library, so the
  // expected message is built from this value instead of being written out.
  const std::uint64_t refused = std::vector<std::uint8_t>().max_size() + 1;
  // The image ends at the largest file_offset + size, counting empty slices: offsets 5 and 3 with
  // size 0 give five zero bytes. Values go in low byte first. With slices (4, 2) and (0, 4), the
  // first answer 0x0A0B fills bytes 4 and 5 as 0B 0A, and the next two fill bytes 0 to 3. In the
  // unallocatable row the end is 2^64 - 4 + 2, which still fits 64 bits, so it is an error and not
  // an overflow fault.
  return {
      {"no slices", mapped({}), {}, {}, {}, "binding has no slices"},
      {"one empty slice at 0", mapped({slice(0, 0)}), {}, {}, {}, ""},
      {"only empty slices: zeros up to the largest offset",
       mapped({slice(5, 0), slice(3, 0)}),
       {},
       {},
       {0, 0, 0, 0, 0},
       ""},
      {"two elements after six zero bytes",
       mapped({slice(6, 4)}),
       {0x1234, 0xABCD},
       {{0, 0, 2}, {0, 1, 2}},
       {0, 0, 0, 0, 0, 0, 0x34, 0x12, 0xCD, 0xAB},
       ""},
      {"513 is stored low byte first", mapped({slice(0, 2)}), {513}, {{0, 0, 1}}, {1, 2}, ""},
      {"an empty slice keeps its position",
       mapped({slice(0, 0), slice(0, 2)}),
       {0xBEEF},
       {{1, 0, 1}},
       {0xEF, 0xBE},
       ""},
      {"slices in list order, each with its own count",
       mapped({slice(4, 2), slice(0, 4)}),
       {0x0A0B, 0x0C0D, 0x0E0F},
       {{0, 0, 1}, {1, 0, 2}, {1, 1, 2}},
       {0x0D, 0x0C, 0x0F, 0x0E, 0x0B, 0x0A},
       ""},
      {"the later of two overlapping slices wins",
       mapped({slice(0, 4), slice(2, 2)}),
       {0x1111, 0x2222, 0x3333},
       {{0, 0, 2}, {0, 1, 2}, {1, 0, 1}},
       {0x11, 0x11, 0x33, 0x33},
       ""},
      {"the later slice wins also when it covers the earlier one",
       mapped({slice(2, 2), slice(0, 4)}),
       {0x1111, 0x2222, 0x3333},
       {{0, 0, 1}, {1, 0, 2}, {1, 1, 2}},
       {0x22, 0x22, 0x33, 0x33},
       ""},
      {"an odd file_offset",
       mapped({slice(1, 4)}),
       {0x0102, 0x0304},
       {{0, 0, 2}, {0, 1, 2}},
       {0, 2, 1, 4, 3},
       ""},
      {"uncovered bytes stay 0, an empty slice still sets the length",
       mapped({slice(2, 2), slice(8, 0)}),
       {0xFFFF},
       {{0, 0, 1}},
       {0, 0, 0xFF, 0xFF, 0, 0, 0, 0},
       ""},
      {"an odd size fails after the earlier slices were written",
       mapped({slice(0, 2), slice(2, 3)}),
       {0x0101},
       {{0, 0, 1}},
       {},
       "binding mapped has a non-F16 slice"},
      {"the name goes into the odd-size message as plain text",
       {.name = "the \"weights\"", .dtype = "f16", .shape = {}, .slices = {slice(0, 1)}},
       {},
       {},
       {},
       "binding the \"weights\" has a non-F16 slice"},
      {"the last position that fits 16 bits",
       with_last_at(65535, slice(2, 2)),
       {1, 2},
       {{0, 0, 1}, {65535, 0, 1}},
       {1, 0, 2, 0},
       ""},
      {"a non-empty slice at position 65536",
       with_last_at(65536, slice(2, 2)),
       {1},
       {{0, 0, 1}},
       {},
       conversion_error},
      {"an odd size is reported before the position's conversion",
       with_last_at(65536, slice(2, 3)),
       {1},
       {{0, 0, 1}},
       {},
       "binding mapped has a non-F16 slice"},
      {"an empty slice at position 65536 is passed over",
       with_last_at(65536, slice(2, 0)),
       {1},
       {{0, 0, 1}},
       {1, 0},
       ""},
      {"an image near 2^64 bytes cannot be allocated",
       mapped({slice(u64_max - 3, 2)}),
       {},
       {},
       {},
       "binding image of 18446744073709551614 bytes cannot be allocated"},
      {"the allocation comes before any value is asked for",
       mapped({slice(0, 2), slice(refused, 0)}),
       {},
       {},
       {},
       "binding image of " + std::to_string(refused) + " bytes cannot be allocated"},
  };
}

void check_run(const Run& run, const Case& c) {
  // Compared for failing cases too, which shows how far the walk got before the error.
  CHECK(run.calls == c.calls);
  if (c.error.empty()) {
    // Has to stop the test on failure, because the next line dereferences the result.
    REQUIRE(run.image.has_value());
    CHECK(*run.image == c.image);
  } else {
    REQUIRE_FALSE(run.image.has_value());
    CHECK(run.image.error().message() == c.error);
  }
}

}  // namespace

TEST_CASE("packed_binding lays values out by slice position and byte range", "[packed_binding]") {
  for (const Case& c : cases()) {
    CAPTURE(c.what);
    check_run(run_recorded(c.binding, c.values), c);
  }
}

TEST_CASE("packed_binding reads neither tiles nor tile addresses nor dtype nor shape",
          "[packed_binding]") {
  for (const Case& c : cases()) {
    CAPTURE(c.what);
    // A copy whose name, offsets and sizes stay as they were, since the expected image and
    // messages depend on those.
    Binding placed = c.binding;
    placed.dtype = "f32";
    // The 0 would make any element count derived from the shape come out as zero.
    placed.shape = {3, 0, 65536};
    for (std::size_t i = 0; i < placed.slices.size(); ++i) {
      // Numbers the tiles downwards, so three slices get 3, 2, 1. A logical_tile taken from this
      // field instead of the position would change the recorded calls.
      placed.slices[i].tile = static_cast<std::uint32_t>(placed.slices.size() - i);
      placed.slices[i].tile_address = static_cast<std::uint32_t>(0xFFFFFFFF - i);
    }
    check_run(run_recorded(placed, c.values), c);
  }
}

TEST_CASE("an error of the value function comes back unchanged and ends the walk",
          "[packed_binding]") {
  // Three elements, then one. The error at element 1 must leave both element 2 and the whole
  // second slice unasked.
  const Binding binding = mapped({slice(0, 6), slice(6, 2)});
  std::vector<Call> calls;
  const auto image = packed_binding(binding,
                                    [&calls](std::uint16_t logical_tile, std::uint32_t linear,
                                             std::uint32_t elements) -> Result<std::uint16_t> {
                                      calls.push_back({logical_tile, linear, elements});
                                      if (linear == 1)
                                        return std::unexpected(Error("tile 0 has no value 1"));
                                      return std::uint16_t{0};
                                    });
  REQUIRE_FALSE(image.has_value());
  // Compares Error objects and not just their messages.
  CHECK(image.error() == Error("tile 0 has no value 1"));
  CHECK(calls == std::vector<Call>{{0, 0, 3}, {0, 1, 3}});
}

TEST_CASE("an end offset past 64 bits faults before any value is asked for", "[packed_binding]") {
  struct FaultCase {
    std::string_view what;
    Binding binding;
  };
  // Each row has one slice whose end reaches 2^64 or more; u64_max - 1 plus 2 is the smallest such
  // sum and would wrap to 0. The last two rows show that all the ends are added up before an odd
  // size is reported or memory is requested: the fault wins although an earlier slice would have
  // led to an ordinary error.
  const FaultCase cases[] = {
      {"the only slice", mapped({slice(u64_max, 1)})},
      {"the sum is exactly 2^64", mapped({slice(u64_max - 1, 2)})},
      {"after a valid slice", mapped({slice(0, 2), slice(2, u64_max - 1)})},
      {"after an odd slice, which is never reached", mapped({slice(0, 3), slice(u64_max, 2)})},
      {"before an image that cannot be allocated",
       mapped({slice(u64_max - 3, 2), slice(u64_max, 1)})},
  };
  for (const FaultCase& c : cases) {
    CAPTURE(c.what);
    std::vector<Call> calls;
    // The overflow must be thrown as a Fault with exactly this text; a returned error would fail
    // the check.
    CHECK_THROWS_MATCHES(
        (void)packed_binding(c.binding,
                             [&calls](std::uint16_t logical_tile, std::uint32_t linear,
                                      std::uint32_t elements) -> Result<std::uint16_t> {
                               calls.push_back({logical_tile, linear, elements});
                               return std::uint16_t{0};
                             }),
        vexa_testkit::Fault, Catch::Matchers::Message("attempt to add with overflow"));
    // The recorder would have noted even a single call, so an empty list proves that the fault
    // came first.
    CHECK(calls.empty());
  }
}

TEST_CASE("packed_binding takes exactly the value functions of its signature", "[packed_binding]") {
  using vexa_trivial_test::BindingValueFunction;
  using Exact = decltype([](std::uint16_t, std::uint32_t, std::uint32_t) -> Result<std::uint16_t> {
    return std::uint16_t{0};
  });
  using Stateful = decltype([n = 0](std::uint16_t, std::uint32_t,
                                    std::uint32_t) mutable -> Result<std::uint16_t> {
    // Changes its own counter, so it can only be called when it is not const; the concept has to
    // allow that, as run_recorded passes such a function.
    return static_cast<std::uint16_t>(n++);
  });
  using Bare =
      decltype([](std::uint16_t, std::uint32_t, std::uint32_t) { return std::uint16_t{0}; });
  using Wide = decltype([](std::uint16_t, std::uint32_t, std::uint32_t) -> Result<std::uint32_t> {
    return 0u;
  });
  using TwoArguments = decltype([](std::uint16_t, std::uint32_t) -> Result<std::uint16_t> {
    return std::uint16_t{0};
  });
  // These are compile-time checks: a concept that becomes too strict or too loose breaks the build
  // of this test, not its run.
  STATIC_REQUIRE(BindingValueFunction<Exact>);
  STATIC_REQUIRE(BindingValueFunction<Stateful>);
  // A plain function pointer is enough; no closure type is required.
  STATIC_REQUIRE(
      BindingValueFunction<Result<std::uint16_t> (*)(std::uint16_t, std::uint32_t, std::uint32_t)>);
  // A bare std::uint16_t is refused even though it would convert to a Result.
  STATIC_REQUIRE_FALSE(BindingValueFunction<Bare>);
  // The value type must match exactly: a 32-bit Result is not narrowed, not even for a 0.
  STATIC_REQUIRE_FALSE(BindingValueFunction<Wide>);
  STATIC_REQUIRE_FALSE(BindingValueFunction<TwoArguments>);
}
