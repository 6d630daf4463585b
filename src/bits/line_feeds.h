// Finding the line feeds of a buffer one line after another. Lines are short
// beside a call of memchr and its set-up, so where the CPU compares 16 bytes
// at once (SSE2, which every x86-64 CPU has, or WebAssembly's 128-bit SIMD)
// one pass makes a bit mask of the line feeds in 64 bytes, and the following
// lines' ends come from the mask alone. Elsewhere, and for the last bytes before the end, memchr
// searches.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

#if defined(__SSE2__) || defined(__wasm_simd128__)
namespace line_feed_detail {

// Compilers for x86-64 offer SSE2, and those for WebAssembly its 128-bit
// SIMD, in their vector types and builtins.
using Bytes16 = char __attribute__((vector_size(16)));

inline std::uint64_t mask16(const char* p) {
  Bytes16 bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  const Bytes16 line_feeds = {'\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n',
                              '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n'};
#if defined(__SSE2__)
  return static_cast<std::uint16_t>(__builtin_ia32_pmovmskb128(bytes == line_feeds));
#else
  using Signed16 = signed char __attribute__((vector_size(16)));
  return static_cast<std::uint16_t>(__builtin_wasm_bitmask_i8x16(reinterpret_cast<Signed16>(bytes == line_feeds)));
#endif
}

// Bit i set when p[i] is a line feed, for the 64 bytes from p.
inline std::uint64_t mask64(const char* p) {
  return mask16(p) | mask16(p + 16) << 16 | mask16(p + 32) << 32 | mask16(p + 48) << 48;
}

}  // namespace line_feed_detail
#endif

inline const char* LineFeedSearch::find_from(const char* from, const char* end) {
#if defined(__SSE2__) || defined(__wasm_simd128__)
  while (static_cast<std::size_t>(end - from) >= kWindow) {
    window_ = from;
    mask_ = line_feed_detail::mask64(from);
    if (mask_ != 0) return from + std::countr_zero(mask_);
    from += kWindow;
  }
#endif
  const void* line_feed = std::memchr(from, '\n', static_cast<std::size_t>(end - from));
  return line_feed != nullptr ? static_cast<const char*>(line_feed) : end;
}

}  // namespace zabs
