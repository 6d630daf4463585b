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

}  // namespace zabs
