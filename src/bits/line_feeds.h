// Finding the line feeds of a buffer one line after another. Lines are short
// beside a call of memchr and its set-up, so where the CPU compares 16 bytes
// at once (byte_search.h) one pass makes a bit mask of the line feeds in 64
// bytes, and the following lines' ends come from the mask alone. Elsewhere,
// and for the last bytes before the end, find_byte searches.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "byte_search.h"

namespace zabs {

class LineFeedSearch {
 public:
  static constexpr std::size_t kWindow = 64;

  // The first line feed in [from, end), or end when there is none.
  // REQUIRES: from <= end; no byte that a call since the last forget()
  // searched has changed (a mask never covers bytes past its call's end).
  const char* find(const char* from, const char* end) {
    assert(from <= end);
    // As unsigned numbers, a `from` before the window (or no window) is
    // far from it.
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(from) - reinterpret_cast<std::uintptr_t>(window_);
    if (offset < kWindow) {
      // Only the mask's bits from `from` on count.
      const std::uint64_t later = mask_ >> offset;
      if (later != 0) {
        const char* line_feed = from + std::countr_zero(later);
        return line_feed < end ? line_feed : end;
      }
      from = window_ + kWindow;
      if (from >= end) return end;
    }
    return find_from(from, end);
  }

  // Drops the mask: the buffer's bytes have moved or changed.
  void forget() { window_ = nullptr; mask_ = 0; }

 private:
  const char* find_from(const char* from, const char* end);

  const char* window_ = nullptr;  // the 64 bytes that mask_ describes
  std::uint64_t mask_ = 0;        // bit i set when window_[i] is a line feed
};

inline const char* LineFeedSearch::find_from(const char* from, const char* end) {
#if defined(ZABS_BYTE_MASKS)
  while (static_cast<std::size_t>(end - from) >= kWindow) {
    window_ = from;
    mask_ = byte_masks::mask64(from, '\n');
    if (mask_ != 0) return from + std::countr_zero(mask_);
    from += kWindow;
  }
#endif
  const char* line_feed = find_byte(from, static_cast<std::size_t>(end - from), '\n');
  return line_feed != nullptr ? line_feed : end;
}

}  // namespace zabs
