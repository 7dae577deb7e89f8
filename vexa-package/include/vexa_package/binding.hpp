// Where the slices of a named tensor live: on which tile, at which tile address,
// and in which byte range of the tensor's image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexa_package {

/// One slice of a binding. Its position in `Binding::slices` is its logical tile
/// index; `tile` and `tile_address` are its physical placement, independent of it.
struct RegionSlice {
  std::uint32_t tile = 0;          ///< the physical tile that holds the slice
  std::uint32_t tile_address = 0;  ///< where in that tile's memory the slice starts
  std::uint64_t file_offset = 0;   ///< byte offset of the slice's data in the image
  std::uint64_t size = 0;          ///< length of the slice's data in bytes; 0: empty

  friend bool operator==(const RegionSlice&, const RegionSlice&) = default;
};

/// A named tensor spread over tiles. Nothing is enforced here: empty slice lists,
/// odd sizes and overlapping byte ranges are all representable, and the
/// routines that read a binding test what they need.
struct Binding {
  std::string name;
  std::string dtype;                 ///< element type name, such as "f16"
  std::vector<std::uint32_t> shape;  ///< the tensor's dimensions
  std::vector<RegionSlice> slices;   ///< in logical order

  friend bool operator==(const Binding&, const Binding&) = default;
};

}  // namespace vexa_package
