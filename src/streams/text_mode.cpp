#include "text_mode.h"

#include <cstring>

namespace zabs {

#if defined(__wasm_simd128__)
namespace {

// In WebAssembly, memmove and memchr are calls into a C library that moves
// and compares 4 bytes at a time, and the runs between carriage returns are
// short: one pass finds the bytes, and moves 16 bytes at a time down over
// the gaps while they hold none. Each 16 are loaded before they are stored,
// at `kept`, which is never after `run`, so no store reaches bytes not yet
// loaded. With `kStops`, the first byte that ends the data ends the pass
// (`ended` then set). Returns the count kept.
template <bool kStops>
std::size_t filter_with_masks(char* block, std::size_t count, bool& ended) {
  const char* run = block;
  const char* const end = block + count;
  char* kept = block;
  // Copies the bytes of [run, to) but carriage returns; false at the end of
  // the data.
  const auto filter_bytes = [&](const char* to) {
    for (; run < to; ++run) {
      if (kStops && *run == kEndOfData) return false;
      if (*run != kCarriageReturn) *kept++ = *run;
    }
    return true;
  };
  while (end - run >= 16) {
    const byte_masks::Bytes16 bytes = byte_masks::load16(run);
    std::uint32_t found = byte_masks::mask16(bytes, kCarriageReturn);
    if (kStops) found |= byte_masks::mask16(bytes, kEndOfData);
    if (found == 0) {
      std::memcpy(kept, &bytes, sizeof bytes);
      kept += 16;
      run += 16;
    } else if (!filter_bytes(run + 16)) {
      ended = true;
      return static_cast<std::size_t>(kept - block);
    }
  }
  if (!filter_bytes(end)) ended = true;
  return static_cast<std::size_t>(kept - block);
}

}  // namespace
#endif

std::size_t drop_carriage_returns(char* block, std::size_t count) {
#if defined(__wasm_simd128__)
  bool ended = false;
  return filter_with_masks<false>(block, count, ended);
#else
  // Close the gaps left by carriage returns, one run of other bytes at a time.
  char* const end = block + count;
  auto* kept = static_cast<char*>(std::memchr(block, kCarriageReturn, count));
  if (kept == nullptr) return count;
  const char* run = kept + 1;
  while (run < end) {
    auto* next = static_cast<const char*>(std::memchr(run, kCarriageReturn, static_cast<std::size_t>(end - run)));
    const char* run_end = next != nullptr ? next : end;
    std::memmove(kept, run, static_cast<std::size_t>(run_end - run));
    kept += run_end - run;
    run = run_end + 1;
  }
  return static_cast<std::size_t>(kept - block);
#endif
}

std::size_t filter_data(char* block, std::size_t count, bool& ended) {
#if defined(__wasm_simd128__)
  return filter_with_masks<true>(block, count, ended);
#else
  if (const char* stop = find_end_of_data(block, count)) {
    count = static_cast<std::size_t>(stop - block);
    ended = true;
  }
  return drop_carriage_returns(block, count);
#endif
}

}  // namespace zabs
