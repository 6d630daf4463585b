#include "chunk_reader.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "text_input.h"
#include "text_mode.h"

namespace zabs {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// One past the last line feed of the `size` bytes at `data`, or 0.
std::size_t after_last_newline(const char* data, std::size_t size) {
  while (size > 0 && data[size - 1] != '\n') --size;
  return size;
}

}  // namespace

bool InputChunk::allocate(std::size_t capacity) {
  buffer_ = allocate_array<char>(capacity + TextInput::kLinePadding);
  capacity_ = buffer_ != nullptr ? capacity : 0;
  size_ = 0;
  return buffer_ != nullptr;
}

void InputChunk::shrink(std::size_t capacity) {
  if (capacity_ <= capacity) return;
  Array<char> smaller = allocate_array<char>(capacity + TextInput::kLinePadding);
  if (smaller == nullptr) return;
  buffer_ = std::move(smaller);
  capacity_ = capacity;
  size_ = 0;
}

bool InputChunk::grow(std::size_t capacity) {
  Array<char> larger = allocate_array<char>(capacity + TextInput::kLinePadding);
  if (larger == nullptr) return false;
  std::memcpy(larger.get(), buffer_.get(), size_);
  buffer_ = std::move(larger);
  capacity_ = capacity;
  return true;
}

ChunkReader::ChunkReader(ByteSource& source, std::size_t chunk_bytes, std::size_t largest)
    : source_(source), chunk_bytes_(chunk_bytes), largest_(largest), carry_(allocate_array<char>(chunk_bytes)) {}

void ChunkReader::fill(InputChunk& chunk, std::size_t limit) {
  assert(ready() && !ended_ && chunk.capacity_ >= chunk_bytes_ && limit > 0 && limit <= chunk_bytes_);
  // Once the chunk holds a single line longer than a chunk, it is read on
  // in pieces of a chunk until the line ends; the rest after its line feed
  // then fits the carry.
  bool long_line = chunk.unfinished_;
  std::size_t line_nul = unfinished_nul_;  // the first NUL of that line
  const bool resumed = chunk.unfinished_;
  chunk.unfinished_ = false;
  // The carry is shorter than chunk_bytes, so the chunk always has bytes to read.
  const std::size_t fill_to = carry_size_ < limit ? limit : chunk_bytes_;
  if (!resumed) {
    std::memcpy(chunk.buffer_.get(), carry_.get(), carry_size_);
    chunk.size_ = carry_size_;
    carry_size_ = 0;
    line_nul = kNone;
  }
  chunk.last_ = false;
  chunk.status_ = Status::ok();
  for (;;) {
    const std::size_t want = long_line ? chunk_bytes_ : fill_to - chunk.size_;
    const std::size_t grown = std::max(2 * chunk.capacity_, chunk.size_ + want);
    if (chunk.capacity_ - chunk.size_ < want && ((!resumed && grown > largest_) || !chunk.grow(grown))) {
      // Only a long line grows a chunk: it is read on when memory is freed,
      // or else does not fit in memory.
      assert(long_line);
      if (!resumed) {
        chunk.unfinished_ = true;
        unfinished_nul_ = line_nul;
        return;
      }
      chunk.size_ = 0;
      return end(chunk, Status::read_error(ENOMEM));
    }
    char* const fresh = chunk.buffer_.get() + chunk.size_;
    int error = 0;
    const long got = source_.read(fresh, want, error);
    if (got < 0) {
      chunk.size_ = after_last_newline(chunk.buffer_.get(), chunk.size_);
      return end(chunk, Status::read_error(error));
    }
    if (got == 0) return end(chunk, Status::ok());
    const std::size_t count = static_cast<std::size_t>(got);
    if (const void* stop = std::memchr(fresh, kEndOfData, count)) {
      chunk.size_ += static_cast<std::size_t>(static_cast<const char*>(stop) - fresh);
      return end(chunk, Status::ok());
    }
    if (!long_line) {
      chunk.size_ += count;
      if (chunk.size_ < fill_to) continue;  // fill the chunk
      if (cut(chunk)) return;
      long_line = true;
      if (const void* nul = std::memchr(chunk.buffer_.get(), '\0', chunk.size_)) {
        line_nul = static_cast<std::size_t>(static_cast<const char*>(nul) - chunk.buffer_.get());
      }
    } else {
      const bool ends = std::memchr(fresh, '\n', count) != nullptr;
      if (!ends && line_nul == kNone) {
        if (const void* nul = std::memchr(fresh, '\0', count)) {
          line_nul = chunk.size_ + static_cast<std::size_t>(static_cast<const char*>(nul) - fresh);
        }
      }
      chunk.size_ += count;
      if (ends) {
        const bool was_cut = cut(chunk);
        assert(was_cut);
        (void)was_cut;
        return;
      }
    }
    // The bytes after the line's first NUL are never used: only the NUL is
    // kept, so that a line of NULs does not grow the chunk.
    if (line_nul != kNone) chunk.size_ = line_nul + 1;
  }
}

bool ChunkReader::cut(InputChunk& chunk) {
  char* const data = chunk.buffer_.get();
  const std::size_t lines_end = after_last_newline(data, chunk.size_);
  if (lines_end == 0) return false;
  carry_size_ = chunk.size_ - lines_end;
  assert(carry_size_ < chunk_bytes_);
  std::memcpy(carry_.get(), data + lines_end, carry_size_);
  chunk.size_ = lines_end;
  std::memset(data + lines_end, 0, TextInput::kLinePadding);
  return true;
}

void ChunkReader::end(InputChunk& chunk, Status status) {
  ended_ = true;
  chunk.last_ = true;
  chunk.status_ = status;
  std::memset(chunk.buffer_.get() + chunk.size_, 0, TextInput::kLinePadding);
}

}  // namespace zabs
