#include "text_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text_mode.h"

namespace zabs {

TextInput::TextInput(ByteSource& source, std::size_t block_size)
    : source_(source),
      buffer_(allocate_array<char>(block_size + kLinePadding)),
      capacity_(block_size),
      block_size_(block_size) {
  // Only the padding after the data is set, not the whole buffer, which
  // would cost more than converting a short input.
  if (buffer_ == nullptr) {
    fail(Status::out_of_memory());
    return;
  }
  clear_padding();
}

bool TextInput::next_line(std::string_view& line) {
  if (buffer_ == nullptr) return false;
  for (;;) {
    char* data = buffer_.get();
    const char* newline = line_feeds_.find(data + searched_, data + end_);
    std::size_t line_end;
    if (newline != data + end_) {
      line_end = static_cast<std::size_t>(newline - data);
    } else if (!data_ended_) {
      // Bytes after a NUL are never used: while the line's end is sought,
      // only the NUL is kept, so a line of NULs does not grow the buffer.
      if (nul_ < end_) end_ = nul_ + 1;
      searched_ = end_;
      if (!read_block() && !status_.is_ok()) return false;
      continue;  // more data, or the end: then what is left is the last line
    } else if (begin_ < end_) {
      line_end = end_;
      data[end_] = kEndOfText;  // ends the last line where no newline does
    } else {
      return false;
    }
    line = std::string_view(data + begin_, std::min(line_end, nul_) - begin_);
    begin_ = std::min(line_end + 1, end_);
    searched_ = begin_;
    if (nul_ < begin_) nul_ = find_nul(begin_);
    ++lines_;
    return true;
  }
}

bool TextInput::read_block() {
  line_feeds_.forget();
  char* data = buffer_.get();
  if (begin_ > 0) {
    std::memmove(data, data + begin_, end_ - begin_);
    end_ -= begin_;
    searched_ -= begin_;
    nul_ -= begin_;
    begin_ = 0;
  }
  if (capacity_ - end_ < block_size_ / 2) {
    std::size_t grown = std::max(capacity_ * 2, end_ + block_size_);
    Array<char> larger = allocate_array<char>(grown + kLinePadding);
    if (larger == nullptr) return fail(Status::read_error(ENOMEM));  // a line too long for memory
    std::memcpy(larger.get(), data, end_);
    buffer_ = std::move(larger);
    capacity_ = grown;
    data = buffer_.get();
    clear_padding();
  }
  int error = 0;
  long got = source_.read(data + end_, capacity_ - end_, error);
  if (got < 0) return fail(Status::read_error(error));
  if (got == 0) {
    data_ended_ = true;
    return false;
  }
  const std::size_t old_end = end_;
  end_ += filter_data(data + end_, static_cast<std::size_t>(got), data_ended_);
  clear_padding();
  if (nul_ == old_end) nul_ = find_nul(old_end);
  return true;
}

void TextInput::clear_padding() { std::memset(buffer_.get() + end_, 0, kLinePadding); }

bool TextInput::fail(Status failure) {
  // What the failed read leaves unfinished is dropped, not converted.
  status_ = failure;
  data_ended_ = true;
  end_ = begin_ = searched_ = nul_ = 0;
  line_feeds_.forget();
  return false;
}

std::size_t TextInput::find_nul(std::size_t from) const {
  const char* data = buffer_.get();
  const char* nul = find_end_of_text(data + from, end_ - from);
  return nul != nullptr ? static_cast<std::size_t>(nul - data) : end_;
}

}  // namespace zabs
