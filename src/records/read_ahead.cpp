/*
 * Buffers the input's first bytes to judge how they arrive, then replays them before the source's
 * own reads, so none is lost whichever answer was given.
 */
#include "read_ahead.h"

#include <algorithm>
#include <cstring>

#include "text_mode.h"

namespace zabs {

bool ReadAhead::arrives_in_large_blocks(std::size_t limit, std::size_t large_read) {
  buffer_ = allocate_array<char>(limit);
  if (buffer_ == nullptr) return false;
  while (size_ < limit) {
    int error = 0;
    const long got = source_.read(buffer_.get() + size_, limit - size_, error);
    if (got <= 0) {
      ended_ = true;
      error_ = got < 0 ? error : 0;
      return false;
    }
    const std::size_t count = static_cast<std::size_t>(got);
    const bool ends_data = find_end_of_data(buffer_.get() + size_, count) != nullptr;
    size_ += count;
    if (ends_data) return false;
    // The read that fills the limit is exempt, since the room left may cap it: with limit 100 and
    // large_read 40, reads of 40, 40 and 20 pass.
    if (size_ < limit && count < large_read) return false;
  }
  return true;
}

long ReadAhead::read(char* into, std::size_t capacity, int& error) {
  if (delivered_ < size_) {
    const std::size_t count = std::min(capacity, size_ - delivered_);
    std::memcpy(into, buffer_.get() + delivered_, count);
    delivered_ += count;
    // delivered_ stays equal to size_, so later calls skip this branch and the freed buffer.
    if (delivered_ == size_) buffer_.reset();
    return static_cast<long>(count);
  }
  if (ended_) {
    if (error_ == 0) return 0;
    error = error_;
    return -1;
  }
  return source_.read(into, capacity, error);
}

}  // namespace zabs
