// Buffered text output over a ByteSink. Lines end in a line feed (a sink for
// a platform whose text files end lines otherwise translates it). In
// immediate mode (a terminal) every finished line is passed on at once;
// otherwise bytes leave in large blocks. Every operation that may pass bytes
// on returns its Status; after a failed write the bytes it held are dropped,
// so nothing that came after the failure is ever written.
#pragma once

#include <cstddef>
#include <string_view>

#include "array.h"
#include "byte_streams.h"
#include "status.h"

namespace zabs {

class TextOutput {
 public:
  static constexpr std::size_t kDefaultCapacity = 128 * 1024;

  // With a capacity of 0, or when the buffer cannot be had, writes go to the
  // sink unbuffered and reserve fails with out_of_memory.
  explicit TextOutput(ByteSink& sink, bool immediate = false,
                      std::size_t capacity = kDefaultCapacity);
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  [[nodiscard]] Status write(std::string_view text);

  // Sets `room` to `count` bytes to be filled in place and then committed.
  // REQUIRES: count <= the capacity.
  [[nodiscard]] Status reserve(std::size_t count, char*& room) {
    if (capacity_ - used_ < count) {
      if (buffer_ == nullptr) return Status::out_of_memory();
      if (Status status = flush(); !status.is_ok()) return status;
    }
    room = buffer_.get() + used_;
    return Status::ok();
  }
  // REQUIRES: `count` bytes of the last reservation were filled.
  void commit(std::size_t count) { used_ += count; }

  // Commits `count` bytes that end the current line, its line feed last.
  [[nodiscard]] Status commit_line(std::size_t count) {
    used_ += count;
    return immediate_ ? flush() : Status::ok();
  }

  // Ends the current line.
  [[nodiscard]] Status end_line();

  // Passes every buffered byte to the sink.
  [[nodiscard]] Status flush();

 private:
  ByteSink& sink_;
  bool immediate_;
  Array<char> buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};

}  // namespace zabs
