/*
 * Reads consume a borrowed view from its front, and writes gather in a string.
 */
#include "byte_streams.h"

#include <algorithm>
#include <cstring>

namespace zabs {

// The count check keeps an empty view's possibly null pointer away from memcpy.
long MemorySource::read(char* into, std::size_t capacity, int&) {
  std::size_t count = std::min(capacity, rest_.size());
  if (count > 0) std::memcpy(into, rest_.data(), count);
  rest_.remove_prefix(count);
  return static_cast<long>(count);
}

int StringSink::write(const char* bytes, std::size_t count) {
  text_.append(bytes, count);
  return 0;
}

}  // namespace zabs
