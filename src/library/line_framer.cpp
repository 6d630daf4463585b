#include "line_framer.h"

#include <algorithm>
#include <cstring>

#include "text_mode.h"

namespace zabs::library {

// 256 bytes hold most lines at once.
constexpr std::size_t kFirstCapacity = 256;

bool LineFramer::allocate() {
  buffer_ = allocate_array<char>(kFirstCapacity + PaddedLine::kPadding);
  capacity_ = buffer_ != nullptr ? kFirstCapacity : 0;
  return buffer_ != nullptr;
}

bool LineFramer::append(const char* bytes, std::size_t count) {
  if (after_nul_ || count == 0) return true;
  // Only the bytes before a NUL are kept, so they alone are copied.
  if (const void* nul = std::memchr(bytes, '\0', count)) {
    count = static_cast<std::size_t>(static_cast<const char*>(nul) - bytes);
    after_nul_ = true;
  }
  if (capacity_ - size_ < count) {
    if (count > static_cast<std::size_t>(-1) / 4 - size_) return false;  // beyond any memory
    // Doubling keeps the copies of a long line linear in its length.
    const std::size_t grown = std::max(capacity_ * 2, size_ + count);
    Array<char> larger = allocate_array<char>(grown + PaddedLine::kPadding);
    if (larger == nullptr) return false;
    if (size_ > 0) std::memcpy(larger.get(), buffer_.get(), size_);
    buffer_ = std::move(larger);
    capacity_ = grown;
  }
  char* text = buffer_.get() + size_;
  if (count > 0) std::memcpy(text, bytes, count);
  size_ += drop_carriage_returns(text, count);
  return true;
}

}  // namespace zabs::library
