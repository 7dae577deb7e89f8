/*
 * Tests the helpers behind the randomized binding check, from building a binding out of a tile
 * permutation to packing it into bytes and reading the chunks back. The later tests replace the
 * walk or the failure condition to pin down the seeded draws, the skipping and the shrinking. A
 * permutation lists the physical tile of each logical slice, and the packed image must depend on
 * the logical order alone. Expected images come from small local builders, independent of the code
 * under test.
 */
#include <catch2/catch.hpp>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "binding_check.hpp"
#include "shrink_trail.hpp"
#include "shrinking_run.hpp"
#include "vexa_package/binding.hpp"
#include "vexa_testkit/error.hpp"
#include "vexa_testkit/fault.hpp"
#include "vexa_trivial_test/packed_binding.hpp"

namespace {

namespace check = vexa_trivial_test::tests;
using vexa_testkit::Result;

// The image that reads back as 0, 1, ..., count - 1.
std::vector<std::uint8_t> counting_image(std::size_t count) {
  // Each value takes two bytes, low byte first: 300 becomes 44, 1. The casts drop the bits above
  // 16, so 65536 is written as 0, 0.
  std::vector<std::uint8_t> image;
  for (std::size_t k = 0; k < count; ++k) {
    image.push_back(static_cast<std::uint8_t>(k));
    image.push_back(static_cast<std::uint8_t>(k >> 8));
  }
  return image;
}

std::vector<std::uint32_t> reversed_tiles(std::uint32_t count) {
  std::vector<std::uint32_t> tiles(count);
  // Filling through reverse iterators puts 0 in the last place: a count of 3 gives 2, 1, 0.
  std::iota(tiles.rbegin(), tiles.rend(), std::uint32_t{0});
  return tiles;
}

// 0, 1, ..., count - 1: what every case's tiles are, in some order.
std::vector<std::uint32_t> identity_tiles(std::size_t count) {
  std::vector<std::uint32_t> tiles(count);
  std::iota(tiles.begin(), tiles.end(), std::uint32_t{0});
  return tiles;
}

}  // namespace

TEST_CASE("a case packs its shuffled tiles into an image in logical order", "[binding_check]") {
  struct Case {
    std::vector<std::uint32_t> physical;
    std::vector<std::uint8_t> image;
  };
  // In the second case slice 0 lies on tile 2, yet the image still starts with 0, because values
  // follow the slice's place in the list and not its tile.
  const Case cases[] = {
      {{0}, {0, 0}},
      {{2, 0, 1}, {0, 0, 1, 0, 2, 0}},
      {reversed_tiles(128), counting_image(128)},
  };
  for (const Case& c : cases) {
    CAPTURE(c.physical);
    const Result<vexa_package::Binding> binding = check::detail::case_binding(c.physical);
    // REQUIRE rather than CHECK: the lines below dereference the result, which must hold a value.
    REQUIRE(binding.has_value());
    CHECK(binding->name == "mapped");
    CHECK(binding->dtype == "f16");
    CHECK(binding->shape ==
          std::vector<std::uint32_t>{static_cast<std::uint32_t>(c.physical.size())});
    REQUIRE(binding->slices.size() == c.physical.size());
    for (std::size_t logical = 0; logical < c.physical.size(); ++logical) {
      CAPTURE(logical);
      // Each slice is one two-byte value, so the offsets advance by 2 in logical order: slice 2
      // starts at byte 4 whatever its tile. The address within the tile is the same for each
      // slice.
      CHECK(binding->slices[logical] == vexa_package::RegionSlice{.tile = c.physical[logical],
                                                                  .tile_address = 0x100000,
                                                                  .file_offset = 2 * logical,
                                                                  .size = 2});
    }

    const Result<std::vector<std::uint8_t>> bytes = check::detail::logical_tile_image(*binding);
    REQUIRE(bytes.has_value());
    CHECK(*bytes == c.image);
    CHECK_NOTHROW(check::detail::assert_chunks_count_up(*bytes));
  }
}

TEST_CASE("the largest case is 256 bytes long and ends with the index 127", "[binding_check]") {
  const auto binding = check::detail::case_binding(reversed_tiles(128));
  REQUIRE(binding.has_value());
  const auto bytes = check::detail::logical_tile_image(*binding);
  REQUIRE(bytes.has_value());
  REQUIRE(bytes->size() == 256);
  // Chunk 127 occupies bytes 254 and 255. The value fits in the low byte, so the high one is 0.
  CHECK(bytes->at(254) == 127);
  CHECK(bytes->at(255) == 0);
}

TEST_CASE("every permutation of three tiles gives the same six bytes", "[binding_check]") {
  // Must start sorted: next_permutation returns false once it wraps round to the sorted order, so
  // from here the loop visits all six orders, this first one included.
  std::vector<std::uint32_t> physical{0, 1, 2};
  do {
    CAPTURE(physical);
    const auto binding = check::detail::case_binding(physical);
    REQUIRE(binding.has_value());
    const auto bytes = check::detail::logical_tile_image(*binding);
    REQUIRE(bytes.has_value());
    CHECK(*bytes == std::vector<std::uint8_t>{0, 0, 1, 0, 2, 0});
  } while (std::next_permutation(physical.begin(), physical.end()));
}

// In the expected messages, left is the value read from the chunk and right is its index. The
// byte-order case holds 0, 1 in chunk 1, which reads as 0 + 1 × 256 = 256; with the bytes taken
// the other way round it would read as 1 and pass. In the last case chunks 2 and 3 are both wrong,
// and the message must name chunk 2.
TEST_CASE("the readback walk asserts that chunk k holds k", "[binding_check]") {
  struct Case {
    std::string_view what;
    std::vector<std::uint8_t> bytes;
    std::string_view failure;  // empty: the walk passes
  };
  const Case cases[] = {
      {"an empty image", {}, ""},
      {"three chunks", {0, 0, 1, 0, 2, 0}, ""},
      {"a trailing single byte is not examined", {0, 0, 1, 0, 7}, ""},
      {"the first chunk", {1, 0}, "assertion `left == right` failed\n  left: 1\n right: 0"},
      {"the high byte comes second",
       {0, 0, 0, 1},
       "assertion `left == right` failed\n  left: 256\n right: 1"},
      {"the walk stops at the first wrong chunk",
       {0, 0, 1, 0, 3, 0, 2, 0},
       "assertion `left == right` failed\n  left: 3\n right: 2"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    if (c.failure.empty()) {
      CHECK_NOTHROW(check::detail::assert_chunks_count_up(c.bytes));
    } else {
      // The whole message is compared, so a change to the assertion's wording or spacing fails
      // here too.
      CHECK_THROWS_MATCHES(check::detail::assert_chunks_count_up(c.bytes), vexa_testkit::Fault,
                           Catch::Matchers::Message(std::string(c.failure)));
    }
  }
}

TEST_CASE("the readback compares the index taken as 16 bits", "[binding_check]") {
  // Chunk 65536 must hold 0, the index wrapped to 16 bits.
  const std::vector<std::uint8_t> bytes = counting_image(65537);
  // 65537 chunks of two bytes, the smallest count that includes index 65536. Its bytes start at 2
  // × 65536 = 131072.
  REQUIRE(bytes.size() == 131074);
  CHECK(bytes[131072] == 0);
  CHECK(bytes[131073] == 0);
  CHECK_NOTHROW(check::detail::assert_chunks_count_up(bytes));
}

// Proves that the readback can fail. The binding is valid, but its bytes are packed with a wrong
// value function, and the walk must stop at the first chunk that differs from its index.
TEST_CASE("values placed by anything but the logical order fail the readback", "[binding_check]") {
  const std::vector<std::uint32_t> physical{2, 0, 1};
  const auto binding = check::detail::case_binding(physical);
  REQUIRE(binding.has_value());

  using ValueFunction =
      std::function<Result<std::uint16_t>(std::uint16_t, std::uint32_t, std::uint32_t)>;
  struct Case {
    std::string_view what;
    ValueFunction value;
    std::string_view failure;
  };
  const Case cases[] = {
      {"the physical tile instead of the logical one",
       [&](std::uint16_t logical_tile, std::uint32_t, std::uint32_t) -> Result<std::uint16_t> {
         // Slice 0 lies on tile 2, so chunk 0 already holds 2 where 0 is expected.
         return static_cast<std::uint16_t>(physical[logical_tile]);
       },
       "assertion `left == right` failed\n  left: 2\n right: 0"},
      {"one wrong value in the middle",
       [](std::uint16_t logical_tile, std::uint32_t, std::uint32_t) -> Result<std::uint16_t> {
         // Chunk 0 is still right, so the failure has to come from chunk 1.
         return logical_tile == 1 ? std::uint16_t{9} : logical_tile;
       },
       "assertion `left == right` failed\n  left: 9\n right: 1"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    // Calls packed_binding directly, since the value function has to be replaced here;
    // logical_tile_image takes only the binding.
    const auto bytes = vexa_trivial_test::packed_binding(*binding, c.value);
    REQUIRE(bytes.has_value());
    CHECK_THROWS_MATCHES(check::detail::assert_chunks_count_up(*bytes), vexa_testkit::Fault,
                         Catch::Matchers::Message(std::string(c.failure)));
  }
}

TEST_CASE("the check walks 256 shuffled cases drawn from its seed, reading every chunk back",
          "[binding_check]") {
  // Written down from the generator once: a change to the seed, the draws or
  // their order changes them.
  struct Pinned {
    std::size_t count;
    std::vector<std::uint32_t> first_tiles;
    std::uint32_t last_tile;
  };
  const Pinned first_cases[] = {
      {67, {14, 5, 17, 52, 64, 23, 32, 16, 60, 44, 3, 25}, 10},
      {79, {63, 33, 14, 74, 47, 3, 40, 4, 8, 6, 21, 30}, 49},
      {64, {33, 7, 1, 49, 46, 54, 53, 26, 23, 40, 52, 59}, 61},
  };
  std::vector<check::detail::BindingCase> drawn;
  std::vector<bool> every_chunk_once;
  vexa_testkit::CaseRun run;
  // The wrapper records each case and then runs the real walk, returning its result, so a walk
  // that fails still ends the run and fails this REQUIRE.
  REQUIRE(check::detail::run_binding_cases(run, [&](const check::detail::BindingCase& c) {
            drawn.push_back(c);
            std::vector<std::size_t> read;
            // The observer collects the chunk indices as the walk reports them. Comparing them
            // with 0, 1, ..., count - 1 catches a chunk that is missed, repeated or visited out of
            // order.
            auto walked = check::detail::walk_case(c, [&](std::size_t k) { read.push_back(k); });
            std::vector<std::size_t> all(c.physical.size());
            std::iota(all.begin(), all.end(), std::size_t{0});
            every_chunk_once.push_back(read == all);
            return walked;
          }).has_value());
  REQUIRE(drawn.size() == 256);
  CHECK(std::all_of(every_chunk_once.begin(), every_chunk_once.end(), std::identity{}));
  for (std::size_t i = 0; i < std::size(first_cases); ++i) {
    CAPTURE(i);
    const std::vector<std::uint32_t>& physical = drawn[i].physical;
    // The size is required first: the pinned prefix has 12 tiles, and std::equal would read past
    // the end of a shorter case.
    REQUIRE(physical.size() == first_cases[i].count);
    CHECK(std::equal(first_cases[i].first_tiles.begin(), first_cases[i].first_tiles.end(),
                     physical.begin()));
    // The last tile lies beyond the pinned prefix, so a change late in the shuffle can show up as
    // well.
    CHECK(physical.back() == first_cases[i].last_tile);
  }
  bool shuffled = false;
  for (const check::detail::BindingCase& c : drawn) {
    CAPTURE(c.physical);
    // The extra parentheses hand Catch a single bool, as it cannot take apart an expression joined
    // by &&.
    CHECK((!c.physical.empty() && c.physical.size() <= 128));
    std::vector<std::uint32_t> sorted = c.physical;
    std::sort(sorted.begin(), sorted.end());
    // Once sorted, a case equals 0, 1, ..., count - 1 exactly when it is a permutation, with no
    // tile missing or repeated.
    CHECK(sorted == identity_tiles(c.physical.size()));
    // One unsorted case is enough. Asking it of each case would be wrong, since a case with a
    // single tile is always sorted.
    shuffled = shuffled || !std::is_sorted(c.physical.begin(), c.physical.end());
  }
  CHECK(shuffled);
}

TEST_CASE("a case is named by its number and count", "[binding_check]") {
  // The count is the number of slices, here 9, and the tiles themselves are not printed.
  CHECK(check::detail::describe_case(4, {.physical = {8, 7, 6, 5, 4, 3, 2, 1, 0}}) ==
        "case 4: count 9");
}

TEST_CASE("the binding values check passes", "[binding_check]") {
  vexa_testkit::CaseRun run;
  CHECK(check::randomized_binding_values_follow_logical_slice_order(run).has_value());
}

TEST_CASE("a failing binding shrinks to the slices on its lower tiles, in their order",
          "[binding_check]") {
  struct Case {
    std::vector<std::uint32_t> physical;
    std::vector<std::vector<std::uint32_t>> smaller;
  };
  // Expected are the half count and then one slice fewer, each keeping the tiles below the new
  // count. From 2, 4, 0, 3, 1 the half is 5 / 2 = 2, which leaves 0, 1, and a count of 4 leaves 2,
  // 0, 3, 1. For two slices both counts are 1, so the variant appears once.
  const Case cases[] = {
      {{0}, {}},  // one slice: nothing smaller
      {{1, 0}, {{0}}},
      {{3, 1, 0, 2}, {{1, 0}, {1, 0, 2}}},
      {{2, 4, 0, 3, 1}, {{0, 1}, {2, 0, 3, 1}}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.physical);
    std::vector<std::vector<std::uint32_t>> smaller;
    for (const check::detail::BindingCase& variant :
         check::detail::smaller_binding_cases({.physical = c.physical})) {
      smaller.push_back(variant.physical);
    }
    CHECK(smaller == c.smaller);
  }
}

TEST_CASE("a failing case of the check names its smallest failing count", "[binding_check]") {
  vexa_testkit::CaseRun shrinking = vexa_trivial_test::testing::shrinking_run();
  // A fault planted from 5 slices up, whatever their tiles.
  std::vector<std::string> context;
  try {
    static_cast<void>(check::detail::run_binding_cases(
        shrinking, [](const check::detail::BindingCase& drawn) -> Result<void> {
          // Four slices pass and five fail, so 5 is the smallest count that shrinking can report.
          vexa_testkit::assert_that(drawn.physical.size() < 5, "drawn.physical.size() < 5");
          return check::detail::walk_case(drawn);
        }));
  } catch (const vexa_testkit::Fault& fault) {
    context = fault.context();
  }
  // If no fault is thrown, the context stays empty and the test fails here, before the entries are
  // indexed.
  REQUIRE(context.size() == 2);
  // Only the prefix is checked, because the number depends on which drawn case is the first with 5
  // or more slices.
  CHECK(context[0].starts_with("case "));
  CHECK(context[1] == "smallest failing variant: count 5");
}

TEST_CASE("a skipped binding case leaves the generator where drawing it does", "[binding_check]") {
  // Every other case skipped on one side: the cases drawn after each skip
  // match those of a run that draws them all.
  vexa_testkit::Random drawing(0x6C6F676963616C5F);
  vexa_testkit::Random skipping(0x6C6F676963616C5F);
  for (int number = 0; number < 300; ++number) {
    const check::detail::BindingCase drawn = check::detail::draw_binding_case(drawing);
    if (number % 2 == 0) {
      // Skipping has to advance the generator exactly as far as a draw of the same case would.
      // Otherwise the next odd-numbered draw would start from a different state and differ from
      // the one on the drawing side.
      check::detail::skip_binding_case(skipping);
    } else {
      CAPTURE(number);
      CHECK(check::detail::draw_binding_case(skipping) == drawn);
    }
  }
}

TEST_CASE("every variant the shrinker proposes, and the smallest, keeps its tiles in their order",
          "[binding_check]") {
  using check::detail::BindingCase;
  // Bindings of the check's own seed, the smallest, and the largest reversed.
  std::vector<BindingCase> failing{{.physical = {0}}, {.physical = reversed_tiles(128)}};
  vexa_testkit::Random random(0x6C6F676963616C5F);
  for (int drawn = 0; drawn < 8; ++drawn) {
    failing.push_back(check::detail::draw_binding_case(random));
  }
  struct Planted {
    std::string_view name;
    std::function<bool(const BindingCase&)> fails;
  };
  // Each predicate takes the place of a failing walk. The last depends on the order and not only
  // on the count: 1, 0 fails, but its variant 0 passes, so shrinking cannot go below two slices
  // there.
  const Planted planted[] = {
      {"every binding fails", [](const BindingCase&) { return true; }},
      {"from 5 slices up", [](const BindingCase& drawn) { return drawn.physical.size() >= 5; }},
      {"while slice 0 is not on tile 0",
       [](const BindingCase& drawn) { return drawn.physical.front() != 0; }},
  };
  // Fewer slices, and the variant is what is left of `from` once the slices
  // on the tiles from its count up are taken out: every other slice keeps its
  // tile and its place in the order, so the variant is again a permutation.
  const auto kept = [](const BindingCase& from, const BindingCase& variant, bool shrunk) {
    // The tiles kept are those below the variant's own count: from 2, 4, 0, 3, 1 a variant of two
    // slices must be 0, 1, and 1, 0 would be rejected for changing the order.
    const std::size_t count = variant.physical.size();
    std::vector<std::uint32_t> left;
    std::copy_if(from.physical.begin(), from.physical.end(), std::back_inserter(left),
                 [&](std::uint32_t tile) { return tile < count; });
    // A proposal must be strictly smaller than its origin, or shrinking might not end. The
    // smallest case may equal the drawn one, when no proposal fails. At least one slice has to
    // remain, as the last predicate reads the front of the list.
    return count >= 1 && (shrunk ? count < from.physical.size() : count <= from.physical.size()) &&
           variant.physical == left;
  };
  for (const Planted& plant : planted) {
    for (const BindingCase& drawn : failing) {
      // A case that passes the predicate has nothing to shrink: the single slice on tile 0 takes
      // part only under the first predicate.
      if (!plant.fails(drawn)) continue;
      CAPTURE(plant.name, drawn.physical);
      const auto trail = vexa_trivial_test::testing::shrink_trail(
          drawn, &check::detail::smaller_binding_cases, plant.fails);
      CAPTURE(trail.smallest.physical);
      CHECK(kept(drawn, trail.smallest, false));
      // Checks each proposal against the case it was made from, not against the drawn one, so a
      // wrong step in the middle is caught even if the final result looks right.
      for (const auto& [from, variant] : trail.proposals) {
        CAPTURE(from.physical, variant.physical);
        CHECK(kept(from, variant, true));
      }
    }
  }
}
