// Lines from input that arrives in pieces of any size, with the text-mode
// rules of TextInput (text_mode.h), and a line may be of any length. Each
// line is handed out as a PaddedLine as soon as its line feed arrives, from
// the piece itself where the rules leave it as it is, else from a buffer
// that grows only with the longest line (and not with what follows a NUL
// in it).
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "array.h"
#include "line_feeds.h"
#include "padded_line.h"
#include "status.h"
#include "text_mode.h"

namespace zabs {

class LineFramer {
 public:
  // Takes the first buffer; false when it cannot be had.
  bool allocate();

  // Calls `on_line(std::string_view line)`, which returns whether to go
  // on, for each line that the piece finishes. Returns false when on_line
  // or a shortage of memory stopped it; once the data have ended (a Ctrl-Z)
  // further pieces are ignored.
  // REQUIRES: allocate() succeeded.
  template <class OnLine>
  bool feed(std::string_view piece, OnLine&& on_line);

  // Hands out the last line, if one is unfinished, and ends the data;
  // returns what on_line returned, or true.
  template <class OnLine>
  bool finish(OnLine&& on_line) {
    if (ended_) return status_.is_ok();
    ended_ = true;
    return pending() ? deliver(on_line) : true;
  }

  bool ended() const { return ended_; }
  // read_error(ENOMEM) once a line was too long for memory, else ok.
  Status status() const { return status_; }

 private:
  // Adds the bytes of a piece of the current line, carriage returns
  // dropped and cut at a NUL; false when memory is short.
  bool append(const char* bytes, std::size_t count);
  bool pending() const { return size_ > 0 || after_nul_; }
  template <class OnLine>
  bool deliver(OnLine& on_line) {
    // The text is followed by its terminator and zeroed padding.
    std::memset(buffer_.get() + size_, 0, PaddedLine::kPadding);
    const bool go_on = on_line(std::string_view(buffer_.get(), size_));
    size_ = 0;
    after_nul_ = false;
    return go_on;
  }

  Array<char> buffer_;
  std::size_t capacity_ = 0;  // bytes of text the buffer holds beside its padding
  std::size_t size_ = 0;
  bool after_nul_ = false;  // the line's text has ended at a NUL
  bool ended_ = false;
  Status status_;
  LineFeedSearch line_feeds_;  // over the current piece
};

template <class OnLine>
bool LineFramer::feed(std::string_view piece, OnLine&& on_line) {
  const char* p = piece.data();
  std::size_t left = piece.size();
  line_feeds_.forget();
  const char* const piece_end = p + left;
  // The first byte from `from` on that the text-mode rules act on, or the
  // piece's end; kept for the lines before it.
  const auto next_rule_byte = [piece_end](const char* from) {
    const char* found = find_rule_byte(from, static_cast<std::size_t>(piece_end - from));
    return found != nullptr ? found : piece_end;
  };
  const char* rule_byte = next_rule_byte(p);
  while (left > 0 && !ended_) {
    const char* const end = p + left;
    const char* newline = line_feeds_.find(p, end);
    const std::size_t part = static_cast<std::size_t>(newline - p);
    if (rule_byte < p) rule_byte = next_rule_byte(p);
    // A whole line that the text-mode rules leave as it is, with the
    // padding of a PaddedLine after its line feed inside the piece, is
    // handed out where it lies: most lines of a large piece, uncopied.
    if (newline != end && !pending() && static_cast<std::size_t>(end - newline) >= PaddedLine::kPadding &&
        rule_byte > newline) {
      if (!on_line(std::string_view(p, part))) return false;
      p = newline + 1;
      left -= part + 1;
      continue;
    }
    if (newline == end) newline = nullptr;
    const char* stop = find_end_of_data(p, part);
    const std::size_t kept = stop != nullptr ? static_cast<std::size_t>(stop - p) : part;
    if (!append(p, kept)) {
      ended_ = true;
      status_ = Status::read_error(ENOMEM);  // a line too long for memory
      return false;
    }
    if (stop != nullptr) {
      // Ctrl-Z: its line is the last.
      ended_ = true;
      return pending() ? deliver(on_line) : true;
    }
    if (newline == nullptr) return true;
    if (!deliver(on_line)) return false;
    p = newline + 1;
    left -= part + 1;
  }
  return status_.is_ok();
}

}  // namespace zabs
