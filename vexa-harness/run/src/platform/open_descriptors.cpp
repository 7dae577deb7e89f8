/*
 * Records each open descriptor with its file's device and inode, then later stats the same numbers
 * again to find one that changed; descriptors opened since the snapshot go unnoticed.
 */
#include "platform/open_descriptors.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <charconv>
#include <cstring>
#include <string_view>
#include <system_error>

namespace vexa_harness {
namespace {

std::optional<HeldDescriptor> held(int fd) {
  struct stat file{};
  if (::fstat(fd, &file) != 0) return std::nullopt;
  return HeldDescriptor{.fd = fd, .device = file.st_dev, .inode = file.st_ino};
}

}  // namespace

std::vector<HeldDescriptor> held_descriptors() {
  std::vector<HeldDescriptor> found;
  DIR* const listing = ::opendir("/proc/self/fd");
  if (listing == nullptr) return found;
  const int listing_fd = ::dirfd(listing);
  while (const dirent* const entry = ::readdir(listing)) {
    const std::string_view name(entry->d_name, std::strlen(entry->d_name));
    int fd = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), fd);
    // Skips "." and "..", which do not parse as numbers, and the listing's own descriptor: it is
    // closed below, so a later comparison would report it as replaced.
    if (error != std::errc() || end != name.data() + name.size() || fd == listing_fd) continue;
    if (const std::optional<HeldDescriptor> descriptor = held(fd)) found.push_back(*descriptor);
  }
  // A listing only read: nothing is lost if closing it fails.
  static_cast<void>(::closedir(listing));
  return found;
}

std::optional<int> first_replaced(const std::vector<HeldDescriptor>& before) {
  for (const HeldDescriptor& descriptor : before) {
    // A closed descriptor gives nullopt, which equals no recorded value. The same file reopened
    // under the same number still compares equal.
    if (held(descriptor.fd) != descriptor) return descriptor.fd;
  }
  return std::nullopt;
}

}  // namespace vexa_harness
