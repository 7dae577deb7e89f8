// packed_binding of a 64 MiB image against the plain loop that allocates the
// same zeroed image and stores the same values. Goal: at least 0.7x the plain
// loop's bytes per second.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vexa_package/binding.hpp"
#include "vexa_testkit/error.hpp"
#include "vexa_trivial_test/packed_binding.hpp"

namespace {

constexpr std::uint64_t slice_count = 1024;
constexpr std::uint64_t slice_bytes = std::uint64_t{64} * 1024;
constexpr std::uint64_t image_bytes = slice_count * slice_bytes;
// Two bytes per element give 65536 / 2 = 32768 elements a slice, so indices 0 to 32767 fit in 16
// bits and the baseline's cast drops nothing.
constexpr std::uint32_t slice_elements = slice_bytes / 2;

// 1024 contiguous slices of 64 KiB, one per tile.
vexa_package::Binding large_binding() {
  vexa_package::Binding binding{.name = "large", .dtype = "f16", .shape = {}, .slices = {}};
  // One dimension of 67108864 / 2 = 33554432 elements, which still fits in 32 bits.
  binding.shape.push_back(static_cast<std::uint32_t>(image_bytes / 2));
  for (std::uint64_t i = 0; i < slice_count; ++i) {
    // Each offset starts where the previous slice ended: slice 2 begins at byte 131072, so the
    // slices cover the image without gaps or overlap.
    binding.slices.push_back({.tile = static_cast<std::uint32_t>(i),
                              .tile_address = 0x100000,
                              .file_offset = i * slice_bytes,
                              .size = slice_bytes});
  }
  return binding;
}

void BM_PackedBinding(benchmark::State& state) {
  // Built once before the timed loop, so filling the slice list is not measured.
  const vexa_package::Binding binding = large_binding();
  for (auto _ : state) {
    auto image =
        vexa_trivial_test::packed_binding(binding,
                                          [](std::uint16_t, std::uint32_t linear,
                                             std::uint32_t) -> vexa_testkit::Result<std::uint16_t> {
                                            return static_cast<std::uint16_t>(linear);
                                          });
    if (!image) {
      state.SkipWithError(image.error().message().c_str());
      break;
    }
    // Exposing the pointer and then clobbering memory makes the stored bytes count as observed, so
    // the compiler cannot drop the stores.
    benchmark::DoNotOptimize(image->data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(image_bytes));
}
BENCHMARK(BM_PackedBinding)->Unit(benchmark::kMillisecond);

// The baseline: the same allocation and the same stores, without validation,
// value function or guarded arithmetic.
void BM_PlainLoopBaseline(benchmark::State& state) {
  for (auto _ : state) {
    // Constructed inside the loop, so every iteration pays for allocating, zeroing and freeing the
    // 64 MiB as well as for the stores.
    std::vector<std::uint8_t> image(image_bytes);
    for (std::uint64_t slice = 0; slice < slice_count; ++slice) {
      std::uint8_t* bytes = image.data() + slice * slice_bytes;
      for (std::uint32_t linear = 0; linear < slice_elements; ++linear) {
        const auto bits = static_cast<std::uint16_t>(linear);
        // Low byte first: index 0x1234 is stored as 0x34, then 0x12.
        bytes[2 * std::size_t{linear}] = static_cast<std::uint8_t>(bits);
        bytes[2 * std::size_t{linear} + 1] = static_cast<std::uint8_t>(bits >> 8);
      }
    }
    benchmark::DoNotOptimize(image.data());
    benchmark::ClobberMemory();
  }
  // Both benchmarks report the same byte count per iteration, so their rates compare directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(image_bytes));
}
BENCHMARK(BM_PlainLoopBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
