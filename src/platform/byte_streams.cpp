/*
 * Moves bytes between callers and descriptors or memory; system calls interrupted by a signal are
 * retried, other failures come back as errno values.
 */
#include "platform/byte_streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace zabs {

long FdSource::read(char* into, std::size_t capacity, int& error) {
  for (;;) {
    ssize_t got = ::read(fd_, into, capacity);
    if (got >= 0) return got;
    if (errno != EINTR) {
      error = errno;
      return -1;
    }
  }
}

int FdSink::write(const char* bytes, std::size_t count) {
  while (count > 0) {
    ssize_t put = ::write(fd_, bytes, count);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // The kernel may take only part: if 4 of 10 bytes went out, the next pass offers the remaining
    // 6.
    bytes += put;
    count -= static_cast<std::size_t>(put);
  }
  return 0;
}

long MemorySource::read(char* into, std::size_t capacity, int&) {
  std::size_t count = std::min(capacity, rest_.size());
  // An empty view may hold a null pointer, which memcpy must not be given.
  if (count > 0) std::memcpy(into, rest_.data(), count);
  rest_.remove_prefix(count);
  return static_cast<long>(count);
}

int StringSink::write(const char* bytes, std::size_t count) {
  text_.append(bytes, count);
  return 0;
}

}  // namespace zabs
