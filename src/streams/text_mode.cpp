#include "text_mode.h"

#include <cstring>

namespace zabs {

std::size_t drop_carriage_returns(char* block, std::size_t count) {
  char* const end = block + count;
  auto* kept = const_cast<char*>(find_byte(block, count, kCarriageReturn));
  if (kept == nullptr) return count;
  const char* run = kept + 1;
#if defined(__wasm_simd128__)
  // In WebAssembly, memmove and memchr are calls into a C library that
  // moves and compares 4 bytes at a time, and the runs between carriage
  // returns are short: 16 bytes at a time are moved down whole while they
  // hold none. Each 16 are loaded before they are stored, at `kept`, which
  // is never after `run`, so no store reaches bytes not yet loaded.
  while (end - run >= 16) {
    const byte_masks::Bytes16 bytes = byte_masks::load16(run);
    const std::uint32_t returns = byte_masks::mask16(bytes, kCarriageReturn);
    if (returns == 0) {
      std::memcpy(kept, &bytes, sizeof bytes);
      kept += 16;
    } else {
      for (int i = 0; i < 16; ++i) {
        if (run[i] != kCarriageReturn) *kept++ = run[i];
      }
    }
    run += 16;
  }
  for (; run < end; ++run) {
    if (*run != kCarriageReturn) *kept++ = *run;
  }
#else
  // Close the gaps left by carriage returns, one run of other bytes at a time.
  while (run < end) {
    const char* next = find_byte(run, static_cast<std::size_t>(end - run), kCarriageReturn);
    const char* run_end = next != nullptr ? next : end;
    std::memmove(kept, run, static_cast<std::size_t>(run_end - run));
    kept += run_end - run;
    run = run_end + 1;
  }
#endif
  return static_cast<std::size_t>(kept - block);
}

std::size_t filter_data(char* block, std::size_t count, bool& ended) {
#if defined(__wasm_simd128__)
  // One pass finds both bytes, and moves 16 bytes at a time down over the
  // gaps while they hold neither, as drop_carriage_returns does.
  const char* run = block;
  const char* const end = block + count;
  char* kept = block;
  // Copies the bytes of [run, to) but carriage returns; false at the end of
  // the data.
  const auto filter_bytes = [&](const char* to) {
    for (; run < to; ++run) {
      if (*run == kEndOfData) return false;
      if (*run != kCarriageReturn) *kept++ = *run;
    }
    return true;
  };
  while (end - run >= 16) {
    const byte_masks::Bytes16 bytes = byte_masks::load16(run);
    if ((byte_masks::mask16(bytes, kCarriageReturn) | byte_masks::mask16(bytes, kEndOfData)) == 0) {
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
#else
  if (const char* stop = find_end_of_data(block, count)) {
    count = static_cast<std::size_t>(stop - block);
    ended = true;
  }
  return drop_carriage_returns(block, count);
#endif
}

}  // namespace zabs
