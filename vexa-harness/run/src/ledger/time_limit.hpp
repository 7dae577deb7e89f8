// How long one check may run before the supervisor kills its worker.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace vexa_harness {

/// The time limit of each check: `timeout_seconds` when `--timeout` gave one
/// (0: no limit); otherwise 60 s times the soak factor `soak`, or, under
/// `--soak-for`, 60 s plus that budget, since the check runs the budget and
/// then at most one more case. Nothing means no limit.
[[nodiscard]] std::optional<std::chrono::seconds> check_time_limit(
    std::uint32_t soak, std::optional<std::chrono::seconds> soak_for,
    std::optional<std::uint32_t> timeout_seconds);

}  // namespace vexa_harness
