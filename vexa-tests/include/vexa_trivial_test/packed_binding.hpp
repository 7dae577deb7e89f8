// The little-endian F16 byte image of a binding.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "vexa_package/binding.hpp"
#include "vexa_testkit/checked.hpp"
#include "vexa_testkit/error.hpp"

namespace vexa_trivial_test {

/// The value function of `packed_binding`: called as
/// `value(logical_tile, linear, elements)`, it returns the 16-bit pattern of
/// element `linear` of the slice at position `logical_tile`, which holds
/// `elements` elements, or the error that stops the packing. It is called as a
/// mutable object, so it may keep state from one call to the next.
template <typename F>
concept BindingValueFunction =
    std::move_constructible<F> && std::invocable<F&, std::uint16_t, std::uint32_t, std::uint32_t> &&
    std::same_as<
        std::remove_cvref_t<std::invoke_result_t<F&, std::uint16_t, std::uint32_t, std::uint32_t>>,
        vexa_testkit::Result<std::uint16_t>>;

namespace detail {

/// The error of an image of `total` bytes that cannot be allocated.
[[nodiscard]] inline vexa_testkit::Error image_allocation_error(std::uint64_t total) {
  return vexa_testkit::Error("binding image of " + std::to_string(total) +
                             " bytes cannot be allocated");
}

}  // namespace detail

/// The byte image of `binding`, whose slices hold 16-bit elements: element
/// `linear` of the slice at position p of `binding.slices` is
/// `value(p, linear, size / 2)`, stored least significant byte first at
/// `file_offset + 2 * linear`. The image is as long as the largest
/// `file_offset + size`, empty slices included; bytes that no non-empty slice
/// covers are 0, and where slices overlap the later one wins. Only the position,
/// `file_offset` and `size` of a slice are read, never its tile or tile address.
///
/// Calls `value` once per element of each non-empty slice, slice after slice,
/// elements in ascending order, and never for an empty slice.
///
/// Errors, the first one met ending the walk and discarding the image:
/// - "binding has no slices" when `binding.slices` is empty; `value` is not called;
/// - "binding image of {} bytes cannot be allocated" when the image cannot be
///   allocated, before any call of `value`;
/// - "binding {name} has a non-F16 slice" on reaching a non-empty slice of odd size;
/// - the integer-conversion error on reaching a non-empty slice of more than
///   2^32 - 1 elements or at a position above 65535;
/// - the error of `value`, unchanged.
///
/// A `file_offset + size` beyond 64 bits is an arithmetic fault, raised before
/// any slice is walked.
template <BindingValueFunction Value>
[[nodiscard]] vexa_testkit::Result<std::vector<std::uint8_t>> packed_binding(
    // By value and called as a mutable object: the function may keep state.
    const vexa_package::Binding& binding,
    Value value) {  // NOLINT(performance-unnecessary-value-param)
  using vexa_testkit::Error;

  if (binding.slices.empty()) return std::unexpected(Error("binding has no slices"));

  // Every end offset first, so that an overflowing slice faults before any
  // value is asked for, wherever it stands in the list.
  std::uint64_t total = 0;
  for (const vexa_package::RegionSlice& slice : binding.slices) {
    total = std::max(total, vexa_testkit::checked_add(slice.file_offset, slice.size));
  }

  const vexa_testkit::Result<std::size_t> length =
      vexa_testkit::checked_conversion<std::size_t>(total);
  if (!length) return std::unexpected(length.error());

  // The one allocation of the image, at its final size and zeroed, so the
  // bytes between slices need no writes of their own. A size the allocator
  // refuses is an outcome of the binding, not a bug of the caller.
  std::vector<std::uint8_t> image;
  try {
    image.resize(*length);
  } catch (const std::bad_alloc&) {
    return std::unexpected(detail::image_allocation_error(total));
  } catch (const std::length_error&) {
    // Above the vector's max_size(): refused before any allocator is asked.
    return std::unexpected(detail::image_allocation_error(total));
  }

  for (std::size_t position = 0; position < binding.slices.size(); ++position) {
    const vexa_package::RegionSlice& slice = binding.slices[position];
    // An empty slice is never validated, but it keeps its position.
    if (slice.size == 0) continue;
    if (slice.size % 2 != 0) {
      return std::unexpected(Error("binding " + binding.name + " has a non-F16 slice"));
    }
    const vexa_testkit::Result<std::uint32_t> elements =
        vexa_testkit::checked_conversion<std::uint32_t>(slice.size / 2);
    if (!elements) return std::unexpected(elements.error());
    const vexa_testkit::Result<std::uint16_t> logical_tile =
        vexa_testkit::checked_conversion<std::uint16_t>(position);
    if (!logical_tile) return std::unexpected(logical_tile.error());

    // file_offset + size was summed without overflow and is at most the
    // image's length, so every element offset of this slice fits and lies
    // inside the image. Guarding the slice's start once instead of every
    // element keeps the store loop as tight as a plain one.
    const vexa_testkit::Result<std::size_t> start =
        vexa_testkit::checked_conversion<std::size_t>(slice.file_offset);
    if (!start) return std::unexpected(start.error());
    std::uint8_t* const out = image.data() + *start;
    for (std::uint32_t linear = 0; linear < *elements; ++linear) {
      vexa_testkit::Result<std::uint16_t> bits =
          std::invoke(value, *logical_tile, linear, *elements);
      if (!bits) return std::unexpected(std::move(bits).error());
      // Shifts, not a copy of the host's representation: the image is
      // little-endian whatever the host's byte order.
      out[2 * std::size_t{linear}] = static_cast<std::uint8_t>(*bits);
      out[2 * std::size_t{linear} + 1] = static_cast<std::uint8_t>(*bits >> 8);
    }
  }
  return image;
}

}  // namespace vexa_trivial_test
