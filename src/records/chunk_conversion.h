// The conversion of one chunk of whole lines without knowing the lines
// before it, and its commit in order. A chunk is converted with a guess of
// the values carried over into it (those of a chunk converted before it);
// at commit the guess is checked against the values that the chunks before
// it left, bitwise, and the lines whose records depended on a wrong guess
// (those before the line that first supplies the value) are converted again
// there. Generated abscissas are not carried over in this sense: the chunk
// is given its first one. Whatever the chunk's conversion could not take on
// (a full output) is converted at commit line by line, so the committed
// output is always that of the line-by-line conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "array.h"
#include "arithmetic.h"
#include "conversion.h"
#include "double_layout.h"
#include "line_feeds.h"
#include "record_line.h"
#include "status.h"
#include "text_output.h"

namespace zabs {

// The lines of a prepared chunk: its text split at line feeds, each cut at
// its first NUL. A last line without a line feed is followed by a NUL.
class ChunkLines {
 public:
  // REQUIRES: from <= text.size(), and `from` is the start of a line.
  explicit ChunkLines(std::string_view text, std::size_t from = 0);

  // Sets `line` to the next line; false after the last.
  bool next(std::string_view& line);
  // Where the next line starts (the text's size after the last).
  std::size_t position() const { return at_ < text_.size() ? at_ : text_.size(); }

 private:
  std::size_t find_nul(std::size_t from) const;

  std::string_view text_;
  std::size_t at_;
  std::size_t nul_;  // the first NUL at or after at_, or the text's size
  LineFeedSearch line_feeds_;
};

// Applies the carriage-return rule to the `size` bytes of a chunk in place
// and ends them with a NUL; returns the prepared text's size.
// REQUIRES: TextInput::kLinePadding readable bytes follow the chunk.
std::size_t prepare_chunk(char* chunk, std::size_t size);

// The number of data lines (neither blank nor comments) of a prepared chunk:
// the number of times its conversion advances the generated abscissa.
std::uint64_t count_data_lines(std::string_view text);

// An output buffer of fixed size, a LineWriter (record_line.h) whose calls
// never fail: the caller makes sure that the room suffices.
class ChunkOutput {
 public:
  // Returns false when the buffer cannot be had.
  bool allocate(std::size_t capacity);
  void clear() { used_ = 0; }
  char* data() { return buffer_.get(); }
  std::size_t size() const { return used_; }
  std::size_t room() const { return capacity_ - used_; }

  // REQUIRES for each: the room covers what it adds or reserves.
  Status write(std::string_view text);
  Status reserve(std::size_t count, char*& room);
  void commit(std::size_t count) { used_ += count; }
  Status commit_line(std::size_t count) {
    used_ += count;
    return Status::ok();
  }
  Status end_line();

 private:
  Array<char> buffer_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
};

// Which of the carried-over values a chunk's lines have supplied.
enum KnownValues : unsigned char {
  kAbscissaKnown = 1,
  kRealKnown = 2,
  kImagKnown = 4,
  kAllKnown = 7,
};

// The value of a field that no line of the chunk has supplied yet: a quiet
// NaN with a payload of its own, which no scan produces (a scan's NaNs have
// an empty payload, and so has every NaN of a settings' start and step, as
// the C interface takes them in) and which is only copied, never computed
// with. Quiet, so that a copy through the x87 registers (as the 32-bit x86
// calling convention makes) keeps its bits.
constexpr std::uint64_t kUnknownBits = 0x7ff8'0000'0000'0badULL;

inline bool is_unknown(double value) { return bits_of(value) == kUnknownBits; }

// The KnownValues of the fields of `values` that are not unknown.
inline unsigned char known_values(const RecordValues& values) {
  return static_cast<unsigned char>((is_unknown(values.abscissa) ? 0 : kAbscissaKnown) |
                                    (is_unknown(values.real) ? 0 : kRealKnown) |
                                    (is_unknown(values.imag) ? 0 : kImagKnown));
}

// The value of each field that `known` marks from `supplied`, of the others
// from `otherwise`.
inline RecordValues choose(unsigned known, const RecordValues& supplied, const RecordValues& otherwise) {
  return RecordValues{(known & kAbscissaKnown) != 0 ? supplied.abscissa : otherwise.abscissa,
                      (known & kRealKnown) != 0 ? supplied.real : otherwise.real,
                      (known & kImagKnown) != 0 ? supplied.imag : otherwise.imag};
}

// Reads a data line of a chunk whose lines have not yet supplied every
// value: those that `known` does not mark are scanned over as unknown, to
// learn which ones the line supplies, and then computed with as `guess`
// gives them. Returns the trailing text; `known` then marks every value
// supplied so far, `values` holds the values to compute the line with.
[[gnu::always_inline]] inline std::string_view read_data_line_guessing(std::string_view line, RecordValues& values,
                                                                        unsigned char& known, const RecordValues& guess,
                                                                        RunSettings& settings) {
  constexpr double kUnknown = double_from_bits(kUnknownBits);
  RecordValues probe = choose(known, values, RecordValues{kUnknown, kUnknown, kUnknown});
  const std::string_view trailing = read_data_line(line, probe, settings);
  known = known_values(probe);
  values = choose(known, probe, guess);
  return trailing;
}

// A place in a chunk: the start of a line and where its output begins.
struct ChunkPlace {
  std::size_t text = 0;
  std::size_t output = 0;
};

// A chunk's converted output and what its commit needs. The chunk is
// converted with a guess of the values carried into it; the records before
// the line that first supplies a value are those that depend on its guess.
struct ChunkResult {
  // Returns false when the buffer cannot be had.
  bool allocate(std::size_t output_capacity);

  ChunkOutput output;  // the records and comments of the lines before converted_end
  std::size_t converted_end = 0;           // where the lines left to the commit begin
  std::uint64_t lines = 0;                 // the lines before converted_end
  std::optional<FloatingPointError> stop;  // the line at converted_end stops the run
  RecordValues guess;                      // the carried-in values the conversion assumed
  ChunkPlace first_supply[3];              // per value (abscissa, real, imag): its first line;
                                           // converted_end and the output's size when none
  unsigned char known = 0;                 // the values supplied before converted_end
  RecordValues values;                     // the values at converted_end
  double start = 0.0;                      // the next generated abscissa at converted_end
};

// Converts the lines of a prepared chunk into `result`, from its first line
// up to the end, a floating-point fault, or a line for which the output has
// no room, with `guess` as the values carried in. `settings` holds the
// generated abscissa of the chunk's first data line.
void convert_chunk(std::string_view text, RunSettings settings, const RecordValues& guess, ChunkResult& result);

// Writes a converted chunk to `output`: converts again, line by line, the
// lines whose records depended on a guess that differs from `values` (the
// values that the chunks before it left), passes the rest of its output on,
// converts the lines it left, and updates `values` and `settings` to those
// after the chunk and adds its lines to `lines` (as convert_lines counts
// them: up to the failing line at a stop). Returns the first failure: a
// write error, or a floating-point stop after everything before the
// failing line was written. The last kHeldBack bytes of the chunk's output (or all, when
// fewer) stay in `output`'s buffer, as a line-by-line conversion leaves its
// last records there, so that a failure to write them comes after a read
// failure that ends the data.
// REQUIRES: `text` is the chunk that `result` was converted from, and
// settings.start the generated abscissa of its first data line.
[[nodiscard]] Status commit_chunk(ChunkResult& result, std::string_view text, TextOutput& output,
                                  RunSettings& settings, RecordValues& values, std::uint64_t& lines);

// The bytes of a chunk's output that its commit leaves buffered: more than
// a record with a short trailing text, and few beside a chunk.
constexpr std::size_t kHeldBack = 4096;

}  // namespace zabs
