#include "parent/progress_line.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <iterator>

#include <fmt/format.h>

namespace vexa_harness {
namespace {

// Carriage return, then the text; "erase to end of line" wipes what a longer
// earlier text left behind.
constexpr std::string_view line_start = "\r";
constexpr std::string_view erase_to_end = "\x1b[K";

constexpr std::chrono::seconds quiet_start{1};
constexpr std::chrono::milliseconds redraw_period{200};

// The terminal's width less one, so the cursor never reaches the last column
// and wraps; nothing when `fd` is no terminal, or one that knows no width
// (columns 0: a pseudo-terminal nobody sized), where the line stays whole.
std::optional<std::size_t> usable_width(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return std::size_t{size.ws_col} - 1;
}

// The last part of a check's path: the full names of our checks fill a line.
std::string_view short_name(std::string_view name) {
  const std::size_t separator = name.rfind("::");
  return separator == std::string_view::npos ? name : name.substr(separator + 2);
}

double per_second(std::uint32_t cases, std::chrono::nanoseconds running_for) {
  const double seconds = std::chrono::duration<double>(running_for).count();
  return seconds > 0 ? cases / seconds : 0;
}

}  // namespace

std::string progress_text(const ProgressSnapshot& snapshot, std::optional<std::size_t> width) {
  std::string text = fmt::format("{}/{} done", snapshot.finished, snapshot.checks);
  for (const CheckProgress& check : snapshot.running) {
    text += fmt::format(" | {}", short_name(check.name));
    if (!check.numbered) continue;
    text += fmt::format(" {}", check.examined);
    if (check.total) text += fmt::format("/{}", *check.total);
    text += fmt::format(" cases {:.0f}/s", per_second(check.examined, check.running_for));
    if (check.left) {
      text +=
          fmt::format(" {}s left", std::chrono::ceil<std::chrono::seconds>(*check.left).count());
    }
  }
  if (width && text.size() > *width) text.resize(*width);
  return text;
}

bool ProgressLine::flush() {
  unsent_.erase(0, io_->write_some(fd_, unsent_));
  return unsent_.empty();
}

void ProgressLine::show(const ProgressSnapshot& snapshot) {
  if (snapshot.elapsed < quiet_start) return;
  if (drawn_ && snapshot.elapsed - last_drawn_ < redraw_period) return;
  // The stream has not taken the last frame yet: this one is skipped.
  if (!flush()) return;
  last_drawn_ = snapshot.elapsed;
  const std::string frame =
      fmt::format("{}{}{}", line_start, progress_text(snapshot, usable_width(fd_)), erase_to_end);
  const std::size_t sent = io_->write_some(fd_, frame);
  // Not a byte taken: the frame is skipped whole, and a later one drawn instead.
  if (sent == 0) return;
  unsent_ = frame.substr(sent);
  drawn_ = true;
}

void ProgressLine::erase() {
  if (!drawn_) return;
  drawn_ = false;
  // What is left of a frame, then the erase: one piece, as a frame is.
  unsent_ = fmt::format("{}{}{}", unsent_, line_start, erase_to_end);
  static_cast<void>(flush());
  unsent_.clear();
}

}  // namespace vexa_harness
