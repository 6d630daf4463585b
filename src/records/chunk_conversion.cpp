#include "chunk_conversion.h"

#include <bit>
#include <cassert>
#include <cstring>

#include "number_format.h"
#include "record_line.h"
#include "text_input.h"
#include "text_mode.h"

namespace zabs {

namespace {

// The value of a field that no line of the chunk has supplied yet: a
// signalling NaN with a payload of its own, which no scan produces (a scan
// gives finite values, infinities and quiet NaNs) and which is only copied,
// never computed with.
constexpr std::uint64_t kUnknownBits = 0x7ff4'0000'0000'0badULL;

// By memcpy rather than std::bit_cast, which Emscripten's libc++ lacks.
bool is_unknown(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits == kUnknownBits;
}

unsigned char known_values(const RecordValues& values) {
  return static_cast<unsigned char>((is_unknown(values.abscissa) ? 0 : kAbscissaKnown) |
                                    (is_unknown(values.real) ? 0 : kRealKnown) |
                                    (is_unknown(values.imag) ? 0 : kImagKnown));
}

constexpr bool magnitude_known(unsigned known) { return (known & (kRealKnown | kImagKnown)) == (kRealKnown | kImagKnown); }

// Prints `value` into the kNumberWidth columns at `column`, leaving the
// bytes after them alone.
void put_column(double value, char* column) {
  char field[kFieldRoom];
  format_number(value, field);
  std::memcpy(column, field, kNumberWidth);
}

// Fills the columns of `hole`'s record that waited for `before`, the values
// that the chunks before it left. Throws FloatingPointTrap when its
// magnitude faults.
void fill_hole(const Hole& hole, char* record, const RecordValues& before) {
  double magnitude_value = 0.0;
  if (!magnitude_known(hole.known)) {
    magnitude_value = magnitude((hole.known & kRealKnown) != 0 ? hole.real : before.real, before.imag);
  }
  if ((hole.known & kAbscissaKnown) == 0) put_column(before.abscissa, record);
  if (!magnitude_known(hole.known)) put_column(magnitude_value, record + kNumberWidth + 1);
}

}  // namespace

ChunkLines::ChunkLines(std::string_view text, std::size_t from) : text_(text), at_(from), nul_(find_nul(from)) {}

bool ChunkLines::next(std::string_view& line) {
  if (at_ >= text_.size()) return false;
  const char* data = text_.data();
  const std::size_t end = static_cast<std::size_t>(line_feeds_.find(data + at_, data + text_.size()) - data);
  line = std::string_view(data + at_, (nul_ < end ? nul_ : end) - at_);
  at_ = end + 1;
  if (nul_ < at_) nul_ = find_nul(at_);
  return true;
}

std::size_t ChunkLines::find_nul(std::size_t from) const {
  if (from >= text_.size()) return text_.size();
  const void* nul = std::memchr(text_.data() + from, '\0', text_.size() - from);
  return nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text_.data()) : text_.size();
}

std::size_t prepare_chunk(char* chunk, std::size_t size) {
  size = drop_carriage_returns(chunk, size);
  chunk[size] = '\0';  // ends a last line without a line feed
  return size;
}

std::uint64_t count_data_lines(std::string_view text) {
  std::uint64_t count = 0;
  ChunkLines lines(text);
  std::string_view line;
  while (lines.next(line)) count += classify_line(line) == LineKind::data ? 1 : 0;
  return count;
}

bool ChunkOutput::allocate(std::size_t capacity) {
  // Not initialised: only what is written is ever read.
  buffer_ = allocate_array<char>(capacity);
  capacity_ = buffer_ != nullptr ? capacity : 0;
  used_ = 0;
  return buffer_ != nullptr;
}

Status ChunkOutput::write(std::string_view text) {
  assert(text.size() <= room());
  if (!text.empty()) std::memcpy(buffer_.get() + used_, text.data(), text.size());
  used_ += text.size();
  return Status::ok();
}

Status ChunkOutput::reserve(std::size_t count, char*& room) {
  assert(count <= this->room());
  (void)count;
  room = buffer_.get() + used_;
  return Status::ok();
}

Status ChunkOutput::end_line() {
  assert(room() >= 1);
  buffer_[used_++] = '\n';
  return Status::ok();
}

bool ChunkResult::allocate(std::size_t output_capacity, std::size_t capacity) {
  holes = allocate_array<Hole>(capacity);
  hole_capacity = holes != nullptr ? capacity : 0;
  return output.allocate(output_capacity) && holes != nullptr;
}

void convert_chunk(std::string_view text, RunSettings settings, ChunkResult& result) {
  double unknown;
  std::memcpy(&unknown, &kUnknownBits, sizeof unknown);
  RecordValues values{unknown, unknown, unknown};
  unsigned char known = 0;
  ChunkOutput& output = result.output;
  output.clear();
  result.hole_count = 0;
  result.stop.reset();
  ChunkLines lines(text);
  std::string_view line;
  std::size_t at = 0;
  try {
    for (;;) {
      at = lines.position();
      // A line that does not fit, and the lines after it, are the commit's.
      if (!lines.next(line) || output.room() < line_output_room(line.size())) break;
      const LineKind kind = classify_line(line);
      if (kind == LineKind::blank) continue;
      if (kind == LineKind::comment) {
        (void)write_comment(output, line);
        continue;
      }
      if (known == kAllKnown) [[likely]] {
        std::string_view trailing = read_data_line(line, values, settings);
        (void)write_record(output, values.abscissa, magnitude(values.real, values.imag), trailing);
        continue;
      }
      // Until every value is known, a line may need a hole; with no hole
      // left, this line and those after it are the commit's.
      if (result.hole_count == result.hole_capacity) break;
      std::string_view trailing = read_data_line(line, values, settings);
      known = known_values(values);
      const double magnitude_value = magnitude_known(known) ? magnitude(values.real, values.imag) : 0.0;
      if (known != kAllKnown) {
        result.holes[result.hole_count++] = Hole{output.size(), known, values.real};
      }
      (void)write_record(output, (known & kAbscissaKnown) != 0 ? values.abscissa : 0.0, magnitude_value, trailing);
    }
  } catch (const FloatingPointTrap& trap) {
    result.stop = trap.code;
  }
  result.converted_end = at;
  result.known = known;
  result.values = values;
  result.start = settings.start;
}

Status commit_chunk(ChunkResult& result, std::string_view text, TextOutput& output, RunSettings& settings,
                    RecordValues& values) {
  char* const bytes = result.output.data();
  for (std::size_t i = 0; i < result.hole_count; ++i) {
    const Hole& hole = result.holes[i];
    try {
      fill_hole(hole, bytes + hole.record, values);
    } catch (const FloatingPointTrap& trap) {
      if (Status status = output.write(std::string_view(bytes, hole.record)); !status.is_ok()) return status;
      return stop_status(trap.code);
    }
  }
  if (Status status = output.write(std::string_view(bytes, result.output.size())); !status.is_ok()) return status;
  if ((result.known & kAbscissaKnown) != 0) values.abscissa = result.values.abscissa;
  if ((result.known & kRealKnown) != 0) values.real = result.values.real;
  if ((result.known & kImagKnown) != 0) values.imag = result.values.imag;
  settings.start = result.start;
  if (result.stop) return stop_status(*result.stop);

  // The lines that the chunk's conversion left, converted here in turn.
  ChunkLines rest(text, result.converted_end);
  return convert_lines([&](std::string_view& line) { return rest.next(line); }, output, settings, values);
}

}  // namespace zabs
