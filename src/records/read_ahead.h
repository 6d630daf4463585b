// The start of an input read ahead, to learn whether it arrives in large
// blocks (a file, or a pipe from a fast writer) or a line at a time (a
// terminal, a pipe from a program that writes as it goes), and then handed
// on: a ByteSource that delivers the bytes read ahead, then the rest.
#pragma once

#include <cstddef>

#include "array.h"
#include "byte_streams.h"

namespace zabs {

class ReadAhead final : public ByteSource {
 public:
  explicit ReadAhead(ByteSource& source) : source_(source) {}

  // Reads up to `limit` bytes as long as every read delivers at least
  // `large_read` of them. True when the whole limit came so; false when a
  // read delivered less, the data ended (its end, a Ctrl-Z or a failed
  // read), or no buffer could be had (then nothing is read).
  bool arrives_in_large_blocks(std::size_t limit, std::size_t large_read);

  // The bytes read ahead, then the end or failure that the reading ahead
  // met (again on every call), or else the source's own reads.
  long read(char* into, std::size_t capacity, int& error) override;

 private:
  ByteSource& source_;
  Array<char> buffer_;  // released once delivered
  std::size_t size_ = 0;
  std::size_t delivered_ = 0;
  bool ended_ = false;  // the reading ahead met the end or a failure
  int error_ = 0;       // that failure's error, 0 at the end
};

}  // namespace zabs
