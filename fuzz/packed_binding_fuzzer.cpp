// Small bindings decoded from the input: packing never crashes, and an image
// comes back exactly when a straightforward model says it should, holding in
// every byte the last covering slice's value, or 0.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "vexa_trivial_test/packed_binding.hpp"

namespace {

// The value the function gives each element: a mix of position and slice, so
// a byte taken from the wrong element or slice shows.
std::uint16_t value_of(std::uint16_t logical_tile, std::uint32_t linear) {
  return static_cast<std::uint16_t>(logical_tile * 40503u + linear * 2654435761u);
}

struct Model {
  bool fails = false;
  std::vector<std::uint8_t> image;
};

// What packing must give: offsets and sizes here are small, so plain loops do.
Model model_of(const vexa_package::Binding& binding) {
  Model model;
  std::uint64_t total = 0;
  for (const auto& slice : binding.slices) total = std::max(total, slice.file_offset + slice.size);
  model.image.assign(total, 0);
  for (std::size_t position = 0; position < binding.slices.size(); ++position) {
    const auto& slice = binding.slices[position];
    if (slice.size == 0) continue;
    if (slice.size % 2 != 0) {
      model.fails = true;
      return model;
    }
    for (std::uint32_t linear = 0; linear < slice.size / 2; ++linear) {
      const std::uint16_t value = value_of(static_cast<std::uint16_t>(position), linear);
      model.image[slice.file_offset + 2 * linear] = static_cast<std::uint8_t>(value);
      model.image[slice.file_offset + 2 * linear + 1] = static_cast<std::uint8_t>(value >> 8);
    }
  }
  return model;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Three bytes a slice: an offset below 1024 and a size below 64.
  vexa_package::Binding binding{.name = "fuzzed", .dtype = "f16", .shape = {}, .slices = {}};
  for (std::size_t at = 0; at + 3 <= size && binding.slices.size() < 16; at += 3) {
    binding.slices.push_back({.tile = data[at],
                              .tile_address = 0,
                              .file_offset = (std::uint64_t{data[at]} << 2) | (data[at + 1] >> 6),
                              .size = data[at + 2] % 64u});
  }
  const Model model = model_of(binding);
  std::uint64_t calls = 0;
  const auto packed =
      vexa_trivial_test::packed_binding(binding,
                                        [&](std::uint16_t logical_tile, std::uint32_t linear,
                                            std::uint32_t) -> vexa_testkit::Result<std::uint16_t> {
                                          ++calls;
                                          return value_of(logical_tile, linear);
                                        });

  if (binding.slices.empty()) {
    if (packed || calls != 0) std::abort();
    return 0;
  }
  if (packed.has_value() == model.fails) std::abort();
  if (packed && *packed != model.image) std::abort();
  return 0;
}
