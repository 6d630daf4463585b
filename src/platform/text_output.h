// Buffered text output over a ByteSink. Lines end in a line feed. In immediate
// mode (a terminal) every finished line is passed on at once; otherwise bytes
// leave in large blocks. A failed write throws WriteFailure.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/byte_streams.h"

namespace zabs {

struct WriteFailure {
  int error;  // errno
};

class TextOutput {
 public:
  static constexpr std::size_t kDefaultCapacity = 128 * 1024;

  explicit TextOutput(ByteSink& sink, bool immediate = false,
                      std::size_t capacity = kDefaultCapacity);
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  void write(std::string_view text);

  // Room for `count` more bytes, to be filled in place and then committed;
  // `count` must not exceed the capacity.
  char* reserve(std::size_t count) {
    if (capacity_ - used_ < count) flush();
    return buffer_.get() + used_;
  }
  void commit(std::size_t count) { used_ += count; }

  // Ends the current line.
  void end_line() {
    *reserve(1) = '\n';
    commit_line(1);
  }

  // Commits `count` bytes that end the current line, its line feed last.
  void commit_line(std::size_t count) {
    used_ += count;
    if (immediate_) flush();
  }

  // Passes every buffered byte to the sink.
  void flush();

 private:
  ByteSink& sink_;
  bool immediate_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};

}  // namespace zabs
