// Reading an input in chunks of whole lines for the chunked conversion, with
// the framing rules of TextInput: the first Ctrl-Z ends the data and nothing
// after it is read; a line may be of any length, and while its end is sought
// only its bytes up to its first NUL are kept; a line that a failed read
// leaves unfinished is dropped. The carriage-return rule is left to the
// chunk's conversion (prepare_chunk).
#pragma once

#include <cstddef>

#include "array.h"
#include "byte_streams.h"
#include "status.h"

namespace zabs {

// The bytes of one chunk, followed in memory by TextInput::kLinePadding
// bytes (zero after filling).
class InputChunk {
 public:
  // Returns false when the buffer cannot be had.
  bool allocate(std::size_t capacity);
  // Back to `capacity` after a long line made it larger; kept when no
  // smaller buffer can be had.
  void shrink(std::size_t capacity);

  char* data() { return buffer_.get(); }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool last() const { return last_; }      // nothing follows this chunk
  // The chunk holds the start of a line that its buffer could not grow to
  // hold: it is to be filled again, once memory is freed (ChunkReader::fill).
  bool unfinished() const { return unfinished_; }
  Status status() const { return status_; }  // on the last chunk: what ended the data

 private:
  friend class ChunkReader;
  bool grow(std::size_t capacity);

  Array<char> buffer_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  bool last_ = false;
  bool unfinished_ = false;
  Status status_;
};

class ChunkReader {
 public:
  // Chunks are filled to about `chunk_bytes`; a longer line makes its chunk
  // larger. A chunk that would grow beyond `largest` (tests make it small)
  // is left unfinished, as one whose buffer cannot grow.
  ChunkReader(ByteSource& source, std::size_t chunk_bytes, std::size_t largest = static_cast<std::size_t>(-1));
  // False when the reader's buffer could not be had.
  bool ready() const { return carry_ != nullptr; }

  // Fills `chunk` with the next lines, about `limit` bytes of them (up to
  // chunk_bytes when the start of a line carried over from the last chunk
  // is already as long): whole lines ending in a line feed, or on the last
  // chunk whatever the data ended with (a read error drops the unfinished
  // line). A line longer than a chunk grows the chunk; when it cannot grow,
  // the chunk is left unfinished(), holding the line's start, and the next
  // call with that chunk goes on with the line (a chunk still unable to
  // grow then ends the data with ENOMEM, as too long for memory).
  // REQUIRES: ready(), !ended(), chunk.capacity() >= chunk_bytes and
  // 0 < limit <= chunk_bytes; after an unfinished chunk, that chunk.
  void fill(InputChunk& chunk, std::size_t limit);
  // True once the last chunk has been filled.
  bool ended() const { return ended_; }

 private:
  // Cuts `chunk` after its last line feed, keeping the rest for the next
  // chunk; false when it holds none.
  bool cut(InputChunk& chunk);
  void end(InputChunk& chunk, Status status);

  ByteSource& source_;
  std::size_t chunk_bytes_;
  std::size_t largest_;
  Array<char> carry_;  // the start of an unfinished line, for the next chunk
  std::size_t carry_size_ = 0;
  bool ended_ = false;
  std::size_t unfinished_nul_ = 0;  // an unfinished chunk's line: its first NUL
};

}  // namespace zabs
