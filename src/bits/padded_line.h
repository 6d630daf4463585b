// A line of text with room after it for readers that load whole words: the
// text is followed in memory by its line feed or a NUL, and from there by
// kPadding readable bytes in all, which may hold anything after that first
// byte. TextInput delivers its lines so; the number scanner and the record
// conversion rely on it.
#pragma once

#include <cassert>
#include <cstddef>
#include <string_view>

namespace zabs {

class PaddedLine {
 public:
  static constexpr std::size_t kPadding = 16;

  // REQUIRES: text.data()[text.size()] is '\n' or '\0', and the kPadding
  // bytes from there are readable.
  explicit PaddedLine(std::string_view text) : text_(text) {
    assert(text.data()[text.size()] == '\n' || text.data()[text.size()] == '\0');
  }

  std::string_view text() const { return text_; }
  const char* begin() const { return text_.data(); }
  // The terminator: a line feed or NUL, never part of a number.
  const char* end() const { return text_.data() + text_.size(); }

 private:
  std::string_view text_;
};

}  // namespace zabs
