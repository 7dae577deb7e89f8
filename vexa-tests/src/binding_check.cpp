#include "binding_check.hpp"

#include <cstddef>
#include <expected>
#include <numeric>

#include <fmt/format.h>

#include "packed_binding.hpp"
#include "vexa_testkit/assert.hpp"
#include "vexa_testkit/case_context.hpp"
#include "vexa_testkit/checked.hpp"
#include "vexa_testkit/random.hpp"

namespace vexa_trivial_test::tests {

namespace {

// The eight bytes of "logical_", most significant first.
constexpr std::uint64_t seed = 0x6C6F676963616C5F;
constexpr int case_count = 256;
constexpr std::size_t max_slices = 128;
// One address for every slice: only the tiles differ between the slices.
constexpr std::uint32_t slice_tile_address = 0x100000;

}  // namespace

// Where the check's name stands, for its registration below.
constexpr std::uint32_t definition_line = __LINE__ + 1;
vexa_testkit::Result<void> randomized_binding_values_follow_logical_slice_order() {
  vexa_testkit::Random random(seed);
  for (int i = 0; i < case_count; ++i) {
    const std::size_t count = random.uniform_size_inclusive(1, max_slices);
    std::vector<std::uint32_t> physical(count);
    std::iota(physical.begin(), physical.end(), std::uint32_t{0});
    random.shuffle(physical);

    auto packed =
        vexa_testkit::run_case([&] { return fmt::format("case {}: count {}", i, count); },
                               [&]() -> vexa_testkit::Result<void> {
                                 const vexa_testkit::Result<vexa_package::Binding> binding =
                                     detail::case_binding(physical);
                                 if (!binding) return std::unexpected(binding.error());
                                 const vexa_testkit::Result<std::vector<std::uint8_t>> bytes =
                                     detail::logical_tile_image(*binding);
                                 if (!bytes) return std::unexpected(bytes.error());
                                 detail::assert_chunks_count_up(*bytes);
                                 return {};
                               });
    if (!packed) return packed;
  }
  return {};
}

constinit const vexa_testkit::Registration binding_values_registration = vexa_testkit::unit_test(
    "tests::randomized_binding_values_follow_logical_slice_order",
    {"vexa-tests/src/binding_check.cpp", definition_line, 28, definition_line, 80},
    &vexa_testkit::check_wrapper<&randomized_binding_values_follow_logical_slice_order>);

namespace detail {

vexa_testkit::Result<vexa_package::Binding> case_binding(std::span<const std::uint32_t> physical) {
  const vexa_testkit::Result<std::uint32_t> count =
      vexa_testkit::checked_conversion<std::uint32_t>(physical.size());
  if (!count) return std::unexpected(count.error());

  vexa_package::Binding binding{.name = "mapped", .dtype = "f16", .shape = {*count}, .slices = {}};
  binding.slices.reserve(physical.size());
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
  return packed_binding(
      binding,
      [](std::uint16_t logical_tile, std::uint32_t,
         std::uint32_t) -> vexa_testkit::Result<std::uint16_t> { return logical_tile; });
}

void assert_chunks_count_up(std::span<const std::uint8_t> bytes) {
  const std::size_t chunks = bytes.size() / 2;
  for (std::size_t k = 0; k < chunks; ++k) {
    const std::size_t low = vexa_testkit::checked_mul(k, std::size_t{2});
    const std::size_t high = vexa_testkit::checked_add(low, std::size_t{1});
    const auto decoded = static_cast<std::uint16_t>(vexa_testkit::checked_at(bytes, low) |
                                                    vexa_testkit::checked_at(bytes, high) << 8);
    vexa_testkit::assert_eq(decoded, static_cast<std::uint16_t>(k));
  }
}

}  // namespace detail

}  // namespace vexa_trivial_test::tests
