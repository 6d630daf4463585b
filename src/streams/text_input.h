// Line reader for text input. It reads large blocks from a ByteSource and
// hands out lines without copying them, with the text-mode rules
// (text_mode.h): every carriage return is dropped, the first Ctrl-Z ends the
// data, and a NUL byte ends the line's text (the rest of that line is
// ignored). A line may be of any length; the buffer grows with
// the longest line only. Every line is a PaddedLine: followed in memory by
// its line feed or a NUL and then more bytes, kLinePadding in all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "array.h"
#include "line_feeds.h"
#include "byte_streams.h"
#include "padded_line.h"
#include "status.h"

namespace zabs {

class TextInput {
 public:
  static constexpr std::size_t kDefaultBlockSize = 256 * 1024;
  static constexpr std::size_t kLinePadding = PaddedLine::kPadding;

  // A buffer that cannot be had ends the data at once, with out_of_memory.
  explicit TextInput(ByteSource& source, std::size_t block_size = kDefaultBlockSize);

  // Sets `line` to the next line's text, without its newline and cut at its
  // first NUL byte; valid until the next call. Returns false at the end of the
  // data or after a failed read; a line that a failed read leaves unfinished
  // is not delivered.
  bool next_line(std::string_view& line);

  // Once next_line has returned false: ok at the end of the data, else what
  // ended it (a read error; ENOMEM for a line too long for memory).
  Status status() const { return status_; }

  // The lines delivered so far.
  std::uint64_t lines() const { return lines_; }

  // The bytes the line buffer holds now.
  std::size_t buffer_capacity() const { return capacity_; }

 private:
  // Keeps the unfinished line, makes room and reads one more block. Returns
  // false when nothing more can come.
  bool read_block();
  // Ends the data with `failure`; returns false.
  bool fail(Status failure);
  // The first NUL byte at or after `from`, or end_.
  std::size_t find_nul(std::size_t from) const;
  // Zeroes the kLinePadding bytes after the data, so that every byte that
  // the readers of a line may load is defined; those before end_ always are.
  void clear_padding();

  ByteSource& source_;
  Array<char> buffer_;
  std::size_t capacity_;
  std::size_t block_size_;
  std::size_t begin_ = 0;     // start of the unconsumed data
  std::size_t end_ = 0;       // end of the data read so far
  std::size_t searched_ = 0;  // the newline search resumes here (never before begin_)
  std::size_t nul_ = 0;       // the first NUL at or after begin_, or end_
  bool data_ended_ = false;   // end of input, Ctrl-Z or a failed read
  std::uint64_t lines_ = 0;
  Status status_;
  LineFeedSearch line_feeds_;  // forgets whenever the data move
};

}  // namespace zabs
