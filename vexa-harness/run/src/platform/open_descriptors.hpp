// The descriptors a process holds and the file each refers to: what a check
// run in the harness's own process must leave as it found them.
#pragma once

#include <sys/types.h>

#include <optional>
#include <vector>

namespace vexa_harness {

/// One open descriptor and the file it refers to, as the kernel names it.
struct HeldDescriptor {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const HeldDescriptor&, const HeldDescriptor&) = default;
};

/// Every descriptor this process holds now, by number.
[[nodiscard]] std::vector<HeldDescriptor> held_descriptors();

/// The first descriptor of `before` that is closed now or refers to another
/// file, if one is.
[[nodiscard]] std::optional<int> first_replaced(const std::vector<HeldDescriptor>& before);

}  // namespace vexa_harness
