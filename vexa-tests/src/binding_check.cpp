/*
 * Tests that packed_binding orders values by logical slice and not by physical tile. The check at
 * the end passes a walk to run_binding_cases, which draws or skips cases from one seeded random
 * sequence. The walk turns a permutation into a binding with case_binding, then into bytes with
 * logical_tile_image, which must count up. Drawing and skipping have to consume the same random
 * values, or later cases change.
 */
#include "binding_check.hpp"

#include <cstddef>
#include <expected>
#include <numeric>

#include <fmt/format.h>

#include "vexa_trivial_test/packed_binding.hpp"

namespace vexa_trivial_test::tests {

namespace {

// The eight bytes of "logical_", most significant first.
constexpr std::uint64_t seed = 0x6C6F676963616C5F;
constexpr std::size_t max_slices = 128;
// One address for every slice: only the tiles differ between the slices.
constexpr std::uint32_t slice_tile_address = 0x100000;

}  // namespace

namespace detail {

BindingCase draw_binding_case(vexa_testkit::Random& random) {
  const std::size_t count = random.uniform_size_inclusive(1, max_slices);
  BindingCase drawn{.physical = std::vector<std::uint32_t>(count)};
  std::iota(drawn.physical.begin(), drawn.physical.end(), std::uint32_t{0});
  random.shuffle(drawn.physical);
  return drawn;
}

void skip_binding_case(vexa_testkit::Random& random) {
  // The count is really drawn, with the same bounds as in draw_binding_case, because the shuffle
  // to pass over depends on its length.
  random.skip_shuffle(random.uniform_size_inclusive(1, max_slices));
}

std::string describe_case(std::uint32_t number, const BindingCase& drawn) {
  return fmt::format("case {}: count {}", number, drawn.physical.size());
}

std::vector<BindingCase> smaller_binding_cases(const BindingCase& drawn) {
  const auto on_tiles_below = [&](std::size_t tiles) {
    BindingCase kept;
    for (const std::uint32_t tile : drawn.physical) {
      // Dropping the highest tiles leaves each lower one exactly once, so nothing needs
      // renumbering: {2, 0, 3, 1} below 2 becomes {0, 1}.
      if (tile < tiles) kept.physical.push_back(tile);
    }
    return kept;
  };
  const std::size_t count = drawn.physical.size();
  std::vector<BindingCase> smaller;
  if (count > 1) {
    // At count 2 both sizes are 1, so the half is left out to avoid a duplicate; count 9 gives 4,
    // then 8.
    if (count / 2 < count - 1) smaller.push_back(on_tiles_below(count / 2));
    smaller.push_back(on_tiles_below(count - 1));
  }
  return smaller;
}

vexa_testkit::Result<void> run_binding_cases(vexa_testkit::CaseRun& run,
                                             const vexa_testkit::CaseWalk<BindingCase>& walk) {
  return vexa_testkit::run_seeded_cases<BindingCase>(
      run, seed, binding_cases, vexa_testkit::SkippableDraw{&draw_binding_case, &skip_binding_case},
      [](std::uint32_t number, const BindingCase& drawn) { return describe_case(number, drawn); },
      walk, &smaller_binding_cases);
}

vexa_testkit::Result<vexa_package::Binding> case_binding(std::span<const std::uint32_t> physical) {
  const vexa_testkit::Result<std::uint32_t> count =
      vexa_testkit::checked_conversion<std::uint32_t>(physical.size());
  if (!count) return std::unexpected(count.error());

  vexa_package::Binding binding{.name = "mapped", .dtype = "f16", .shape = {*count}, .slices = {}};
  binding.slices.reserve(physical.size());
  // For tiles {2, 0, 1} the file offsets are 0, 2 and 4, covering bytes 0 to 5 without a gap.
  for (std::size_t logical = 0; logical < physical.size(); ++logical) {
    // Contiguous one-element slices in logical order; the tiles are shuffled.
    binding.slices.push_back(
        {.tile = physical[logical],
         .tile_address = slice_tile_address,
         .file_offset = vexa_testkit::checked_mul(std::uint64_t{2}, std::uint64_t{logical}),
         .size = 2});
  }
  return binding;
}

vexa_testkit::Result<std::vector<std::uint8_t>> logical_tile_image(
    const vexa_package::Binding& binding) {
  // The value ignores the other two arguments, so the image shows which logical slice landed
  // where. Drawn cases have at most 128 slices, so indices stay within 16 bits.
  return packed_binding(
      binding,
      [](std::uint16_t logical_tile, std::uint32_t,
         std::uint32_t) -> vexa_testkit::Result<std::uint16_t> { return logical_tile; });
}

}  // namespace detail

VEXA_CHECK(tests, randomized_binding_values_follow_logical_slice_order, binding_cases) {
  return detail::run_binding_cases(
      case_run, [](const detail::BindingCase& drawn) { return detail::walk_case(drawn); });
}

}  // namespace vexa_trivial_test::tests
