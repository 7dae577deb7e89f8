// The check tests::randomized_binding_values_follow_logical_slice_order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vexa_package/binding.hpp"
#include "vexa_testkit/assert.hpp"
#include "vexa_testkit/checked.hpp"
#include "vexa_testkit/error.hpp"
#include "vexa_testkit/random.hpp"
#include "vexa_testkit/registration.hpp"
#include "vexa_testkit/seeded_cases.hpp"

namespace vexa_trivial_test::tests {

namespace detail {

/// One case: the physical tile of each logical slice, a permutation of
/// 0, 1, ..., count - 1 for a count from 1 to 128.
struct BindingCase {
  std::vector<std::uint32_t> physical;

  friend bool operator==(const BindingCase&, const BindingCase&) = default;
};

/// Draws one case: the count, then the shuffle of 0, 1, ..., count - 1.
[[nodiscard]] BindingCase draw_binding_case(vexa_testkit::Random& random);

/// Leaves `random` where `draw_binding_case` does, building no permutation.
void skip_binding_case(vexa_testkit::Random& random);

/// The case's line in a failure report, "case 4: count 9".
[[nodiscard]] std::string describe_case(std::uint32_t number, const BindingCase& binding);

/// The smaller cases to try when `binding` fails, most promising first: the
/// slices on the lower half of the tiles, then all but the slice on the
/// highest tile. Each keeps its slices' tiles and order, so it is again a
/// permutation.
[[nodiscard]] std::vector<BindingCase> smaller_binding_cases(const BindingCase& binding);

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
/// holds k as a 16-bit integer. A trailing single byte is not examined. Each
/// chunk index k goes to `observe` before its assertion.
template <typename Observer = vexa_testkit::Unobserved>
void assert_chunks_count_up(std::span<const std::uint8_t> bytes, Observer&& observe = {}) {
  // Chunk k reads bytes 2k and 2k + 1, below 2 × (size / 2) ≤ size: no index
  // of this loop can leave `bytes` or overflow, whatever the bytes, so it reads
  // them plainly.
  constexpr vexa_testkit::Unguarded ops;
  const std::size_t chunks = bytes.size() / 2;
  for (std::size_t k = 0; k < chunks; ++k) {
    const std::size_t low = ops.mul(k, std::size_t{2});
    const std::size_t high = ops.add(low, std::size_t{1});
    const auto decoded = static_cast<std::uint16_t>(ops.at(bytes, low) | ops.at(bytes, high) << 8);
    observe(k);
    vexa_testkit::assert_eq(decoded, static_cast<std::uint16_t>(k));
  }
}

/// The walk of one case: its binding packed with the logical tile index as
/// every value, and the image read back chunk by chunk. Returns the error of
/// `case_binding` or `packed_binding`; `observe` is told as
/// `assert_chunks_count_up` says.
template <typename Observer = vexa_testkit::Unobserved>
[[nodiscard]] vexa_testkit::Result<void> walk_case(const BindingCase& drawn,
                                                   Observer&& observe = {}) {
  const vexa_testkit::Result<vexa_package::Binding> binding = case_binding(drawn.physical);
  if (!binding) return std::unexpected(binding.error());
  const vexa_testkit::Result<std::vector<std::uint8_t>> bytes = logical_tile_image(*binding);
  if (!bytes) return std::unexpected(bytes.error());
  assert_chunks_count_up(*bytes, std::forward<Observer>(observe));
  return {};
}

/// The check's 256 cases as `run` asks, drawn from its seed in order, each handed
/// to `walk`; ends at the first case whose walk returns an error, and returns it.
[[nodiscard]] vexa_testkit::Result<void> run_binding_cases(
    vexa_testkit::CaseRun& run, const vexa_testkit::CaseWalk<BindingCase>& walk);

}  // namespace detail

/// The seeded cases the check walks.
inline constexpr std::uint32_t binding_cases = 256;

/// Shows that packed_binding lays a binding's values out by the slices'
/// logical order and byte ranges, whatever physical tiles the slices sit on.
/// Each of 256 cases draws a count from 1 to 128 and a random permutation of
/// that many tiles, packs a binding of one-element slices placed on those
/// tiles with the logical tile index as every value, and asserts that the
/// image reads back as 0, 1, 2, ... in byte order.
///
/// Returns the error of packed_binding unchanged, ending the check; a chunk
/// that does not hold its own index fails an equality assertion.
VEXA_DECLARE_CHECK(randomized_binding_values_follow_logical_slice_order);

}  // namespace vexa_trivial_test::tests
