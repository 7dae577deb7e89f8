// The bytes of a check record on its way from a worker to the harness.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "reports/check_record.hpp"

namespace vexa_harness {

/// `record` as one frame: its length in eight bytes, then its fields. A worker
/// writes each finished check as one frame to its pipe.
[[nodiscard]] std::string encode_record(const CheckRecord& record);

/// The length of the first frame in `bytes`, its length field included, once
/// all of it has arrived; nothing before.
[[nodiscard]] std::optional<std::size_t> complete_frame(std::span<const char> bytes);

/// True when `bytes`, the start of a frame, cannot be one: its length is past
/// anything a worker sends, so something other than a worker wrote it.
[[nodiscard]] bool impossible_frame(std::span<const char> bytes);

/// The record of one whole frame, or why the bytes are not one.
[[nodiscard]] std::expected<CheckRecord, std::string> decode_record(std::span<const char> frame);

}  // namespace vexa_harness
