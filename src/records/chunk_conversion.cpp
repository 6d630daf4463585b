#include "chunk_conversion.h"

#include <bit>
#include <cassert>
#include <cstring>

#include "double_layout.h"
#include "number_format.h"
#include "record_line.h"
#include "text_input.h"
#include "text_mode.h"

namespace zabs {

static_assert(LineWriter<ChunkOutput>);
static_assert(LineWriter<TextOutput>);

namespace {

// A value's bits, for the check of a guess: a guess is right only when it
// is the same double, so that -0 and NaN payloads count.
std::uint64_t bits(double value) { return bits_of(value); }

// The three carried-over values in the order of the KnownValues bits.
double& value_at(RecordValues& values, int i) { return i == 0 ? values.abscissa : i == 1 ? values.real : values.imag; }

// Writes `bytes`, the last kHeldBack of them into the output's buffer.
Status write_holding_back(TextOutput& output, std::string_view bytes) {
  const std::size_t held = bytes.size() < kHeldBack ? bytes.size() : kHeldBack;
  if (Status status = output.write(bytes.substr(0, bytes.size() - held)); !status.is_ok()) return status;
  return output.write(bytes.substr(bytes.size() - held));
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
  const char* nul = find_end_of_text(text_.data() + from, text_.size() - from);
  return nul != nullptr ? static_cast<std::size_t>(nul - text_.data()) : text_.size();
}

std::size_t prepare_chunk(char* chunk, std::size_t size) {
  size = drop_carriage_returns(chunk, size);
  chunk[size] = kEndOfText;  // ends a last line without a line feed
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

bool ChunkResult::allocate(std::size_t output_capacity) { return output.allocate(output_capacity); }

void convert_chunk(std::string_view text, RunSettings settings, const RecordValues& guess, ChunkResult& result) {
  RecordValues values = guess;
  unsigned char known = 0;
  ChunkOutput& output = result.output;
  output.clear();
  result.stop.reset();
  result.guess = guess;
  ChunkLines lines(text);
  std::string_view line;
  std::size_t at = 0;
  std::uint64_t taken = 0;
  // The steps of convert_padded_line (record_line.h), with two of the
  // chunk's own: a line's output room is checked before it, and until every
  // value is supplied the line is scanned with the missing ones unknown.
  for (;;) {
    at = lines.position();
    // A line that does not fit, and the lines after it, are the commit's.
    if (!lines.next(line) || output.room() < line_output_room(line.size())) break;
    ++taken;
    const LineKind kind = classify_line(line);
    if (kind == LineKind::blank) continue;
    if (kind == LineKind::comment) {
      (void)write_comment(output, line);
      continue;
    }
    std::string_view trailing;
    if (known == kAllKnown) [[likely]] {
      trailing = read_data_line(line, values, settings);
    } else {
      const unsigned char before = known;
      trailing = read_data_line_guessing(line, values, known, guess, settings);
      for (int i = 0; i < 3; ++i) {
        if ((known & ~before & (1u << i)) != 0) result.first_supply[i] = ChunkPlace{at, output.size()};
      }
    }
    const double magnitude_value = magnitude(values.real, values.imag);
    if (FloatingPointError code; line_fault(values, settings, magnitude_value, code)) [[unlikely]] {
      result.stop = code;  // the line and those after it are left unconverted
      --taken;
      break;
    }
    (void)write_record(output, values.abscissa, magnitude_value, trailing);
  }
  result.lines = taken;
  for (int i = 0; i < 3; ++i) {
    if ((known & (1u << i)) == 0) result.first_supply[i] = ChunkPlace{at, output.size()};
  }
  result.converted_end = at;
  result.known = known;
  result.values = values;
  result.start = settings.start;
}

Status commit_chunk(ChunkResult& result, std::string_view text, TextOutput& output, RunSettings& settings,
                    RecordValues& values, std::uint64_t& lines) {
  const std::uint64_t before = lines;
  // The lines to convert again: those before the first supply of the
  // latest-supplied value whose guess was wrong, or every line when a value
  // guessed wrong is not supplied before converted_end (the stop there, if
  // any, may then be the guess's). A generated abscissa is never guessed.
  ChunkPlace redo;
  bool redo_all = false;
  for (int i = settings.auto_abscissa ? 1 : 0; i < 3; ++i) {
    if (bits(value_at(result.guess, i)) == bits(value_at(values, i))) continue;
    if ((result.known & (1u << i)) == 0) redo_all = true;
    if (result.first_supply[i].text > redo.text) redo = result.first_supply[i];
  }
  if (redo.text > 0) {
    ChunkLines again(text);
    auto next_line = [&](std::string_view& line) {
      return again.position() < redo.text && again.next(line) && (++lines, true);
    };
    if (Status status = convert_lines(next_line, output, settings, values); !status.is_ok()) return status;
  }
  if (!redo_all) {
    // From `redo` on, the chunk's records depend on no wrong guess: each
    // value guessed wrong is supplied by then, and the others were right.
    const std::string_view rest(result.output.data() + redo.output, result.output.size() - redo.output);
    if (Status status = write_holding_back(output, rest); !status.is_ok()) return status;
    values = choose(result.known, result.values, values);
    settings.start = result.start;
    lines = before + result.lines;
    if (result.stop) {
      ++lines;  // the failing line
      return stop_status(*result.stop);
    }
  }

  // The lines that the chunk's conversion left (or that depended on a wrong
  // guess to its end), converted here in turn.
  ChunkLines rest(text, result.converted_end);
  return convert_lines([&](std::string_view& line) { return rest.next(line) && (++lines, true); }, output, settings,
                       values);
}

}  // namespace zabs
