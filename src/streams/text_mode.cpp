#include "text_mode.h"

#include <cstring>

namespace zabs {

std::size_t drop_carriage_returns(char* block, std::size_t count) {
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
}

}  // namespace zabs
