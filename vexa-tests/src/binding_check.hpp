// The check tests::randomized_binding_values_follow_logical_slice_order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "vexa_package/binding.hpp"
#include "vexa_testkit/error.hpp"
#include "vexa_testkit/registration.hpp"

namespace vexa_trivial_test::tests {

/// Shows that packed_binding lays a binding's values out by the slices'
/// logical order and byte ranges, whatever physical tiles the slices sit on.
/// Each of 256 cases draws a count from 1 to 128 and a random permutation of
/// that many tiles, packs a binding of one-element slices placed on those
/// tiles with the logical tile index as every value, and asserts that the
/// image reads back as 0, 1, 2, ... in byte order.
///
/// Returns the error of packed_binding unchanged, ending the check; a chunk
/// that does not hold its own index fails an equality assertion.
[[nodiscard]] vexa_testkit::Result<void> randomized_binding_values_follow_logical_slice_order();

/// The check's entry in the registration table.
extern const vexa_testkit::Registration binding_values_registration;

namespace detail {

/// The binding of one case: named "mapped", dtype "f16", shape one dimension
/// equal to the slice count, and slice `logical` on tile `physical[logical]`
/// at tile address 0x100000, holding the one element at byte 2 × `logical`.
/// The integer-conversion error when the count does not fit 32 bits.
[[nodiscard]] vexa_testkit::Result<vexa_package::Binding> case_binding(
    std::span<const std::uint32_t> physical);

/// The image of `binding` with every element holding its slice's logical
/// tile index; the error of packed_binding otherwise.
[[nodiscard]] vexa_testkit::Result<std::vector<std::uint8_t>> logical_tile_image(
    const vexa_package::Binding& binding);

/// Stops the check with an equality assertion (left the decoded value, right
/// the index) unless chunk k of `bytes`, two bytes least significant first,
/// holds k as a 16-bit integer. A trailing single byte is not examined.
void assert_chunks_count_up(std::span<const std::uint8_t> bytes);

}  // namespace detail

}  // namespace vexa_trivial_test::tests
