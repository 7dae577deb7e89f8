// The check diagnostic::tests::randomized_gelu_reorder_preserves_logical_coordinates.
#pragma once

#include <array>
#include <cstdint>

#include "vexa_testkit/error.hpp"
#include "vexa_testkit/registration.hpp"

namespace vexa_trivial_test::diagnostic::tests {

namespace detail {

/// The move of a GELU's F16 output from the AMP Output order into the Left order:
/// word i of every group of eight 32-bit words becomes word `permutation[i]` of
/// the same group.
inline constexpr std::array<std::uint32_t, 8> output_to_left_permutation{0, 4, 1, 5, 2, 6, 3, 7};

/// Walks every whole group of eight words of a `rows` × `columns` F16 matrix, the
/// groups dealt to six workers in turn, and asserts for each element that its
/// logical (row, column) in the Output order before the move equals that in the
/// Left order after moving word i to word `permutation[i]`.
///
/// Returns the `StorageError` of either mapping as an `Error`. A mismatch stops
/// the check with the equality assertion (left: Output coordinates, right: Left
/// coordinates); guarded arithmetic that overflows stops it with its fault.
[[nodiscard]] vexa_testkit::Result<void> walk_reorder(
    std::uint32_t rows, std::uint32_t columns, const std::array<std::uint32_t, 8>& permutation);

}  // namespace detail

/// Moving an F16 matrix from the AMP Output order into the Left order with
/// `output_to_left_permutation` keeps every element at its logical (row, column),
/// for 100 random shapes of 1 to 64 rows and 16 to 128 columns in steps of 16.
[[nodiscard]] vexa_testkit::Result<void> randomized_gelu_reorder_preserves_logical_coordinates();

/// The check's entry in the registration table.
extern const vexa_testkit::Registration gelu_reorder_registration;

}  // namespace vexa_trivial_test::diagnostic::tests
