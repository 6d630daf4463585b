// The steps of converting one line, shared by the line-by-line conversion,
// the C interface's record callback and the chunked conversion: what kind a
// line is, reading a data line's numbers and trailing text, and writing a
// record or a comment to a LineWriter.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "byte_search.h"
#include "conversion.h"
#include "number_format.h"
#include "numeric_field.h"
#include "status.h"
#include "text_input.h"

namespace zabs {

constexpr char kCommentMarker = ';';

enum class LineKind : unsigned char { blank, comment, data };

inline LineKind classify_line(std::string_view line) {
  for (char c : line) {
    if (!is_white_space(c)) return line.front() == kCommentMarker ? LineKind::comment : LineKind::data;
  }
  return LineKind::blank;
}

constexpr char kWordSeparator = ' ';
constexpr int kWordsWithAbscissa = 3;
constexpr int kWordsWithoutAbscissa = 2;

// Where the trailing text starts when the numbers, all converted, were the
// line's first words: after the blanks that follow them (at a ';' when the
// comment follows at once); npos otherwise.
inline std::size_t trailing_start(std::string_view text, std::size_t fields_end, bool blank_separated) {
  std::size_t position = fields_end;
  if (position == std::string_view::npos || !blank_separated ||
      (position < text.size() && text[position] != kWordSeparator && text[position] != kCommentMarker)) {
    return std::string_view::npos;
  }
  while (position < text.size() && text[position] == kWordSeparator) ++position;
  return position;
}

// The text up to the comment marker, if any.
inline std::string_view before_comment(std::string_view text) {
  if (text.empty()) return text;
  const char* marker = find_byte(text.data(), text.size(), kCommentMarker);
  return marker != nullptr ? text.substr(0, static_cast<std::size_t>(marker - text.data())) : text;
}

// What follows the first `words` blank-separated words and the blanks after them.
inline std::string_view trailing_text(std::string_view text, int words) {
  const char* p = text.data();
  const char* const end = p + text.size();
  for (int i = 0; i < words; ++i) {
    while (p < end && *p == kWordSeparator) ++p;
    const char* blank = find_byte(p, static_cast<std::size_t>(end - p), kWordSeparator);
    p = blank != nullptr ? blank : end;
  }
  while (p < end && *p == kWordSeparator) ++p;
  return std::string_view(p, static_cast<std::size_t>(end - p));
}

// Takes a data line's values into `values`: the generated abscissa (then
// advancing settings.start) with auto_abscissa, and the numbers that the
// line supplies; values that it does not supply are left as they are.
// Returns the record's trailing text, a part of `line`. An advance or a
// number that overflows leaves a fault value in settings.start or the
// value (see line_fault).
// Inlined into the loops that convert many lines, as write_record and
// convert_padded_line are: the calls and their register saves took about 3 %
// of a line's instructions.
// REQUIRES: the line is padded as convert_padded_line requires.
[[gnu::always_inline]] inline std::string_view read_data_line(std::string_view line, RecordValues& values,
                                                               RunSettings& settings) {
  // The numbers are read, and then counted as words from the start of the
  // line, as many words as numbers: with generated abscissas only the parts.
  double* const targets[] = {&values.abscissa, &values.real, &values.imag};
  int words = kWordsWithAbscissa;
  if (settings.auto_abscissa) {
    values.abscissa = settings.start;
    settings.start = add_step(settings.start, settings.step);
    words = kWordsWithoutAbscissa;
  }
  // No field contains a ';', so the numbers are read from the whole line
  // and the comment is cut off only from what follows them.
  // A field that does not convert leaves the line to the word count.
  bool blank_separated = false;
  const std::size_t fields_end =
      scan_leading_fields(PaddedLine(line), targets + (kWordsWithAbscissa - words), words, blank_separated);
  const std::size_t start = trailing_start(line, fields_end, blank_separated);
  return start != std::string_view::npos ? before_comment(line.substr(start))
                                         : trailing_text(before_comment(line), words);
}

// Trailing texts shorter than this are copied in one piece, which may take
// in bytes of the line's padding.
constexpr std::size_t kShortTrailing = PaddedLine::kPadding;

// The two number columns and the blank after each.
constexpr std::size_t kRecordColumns = 2 * kNumberWidth + 2;
// The most that write_record reserves at once.
constexpr std::size_t kRecordReserve =
    kRecordColumns + kShortTrailing > kNumberWidth + 1 + kFieldRoom ? kRecordColumns + kShortTrailing
                                                                   : kNumberWidth + 1 + kFieldRoom;

// The room in an output that the output line of a line of `size` bytes can
// take at most, reservations included: a record with all of it as trailing
// text, or a comment.
constexpr std::size_t line_output_room(std::size_t size) { return size + kRecordReserve + 1; }

// An output of whole lines, written as TextOutput writes them: text, room
// reserved and then committed (commit_line ending the line in it), and the
// end of a line. TextOutput, the chunks' ChunkOutput and the record
// callback's LineOutput are such writers.
template <class Output>
concept LineWriter = requires(Output& output, std::string_view text, std::size_t count, char*& room) {
  { output.write(text) } -> std::same_as<Status>;
  { output.reserve(count, room) } -> std::same_as<Status>;
  output.commit(count);
  { output.commit_line(count) } -> std::same_as<Status>;
  { output.end_line() } -> std::same_as<Status>;
};

template <LineWriter Output>
Status write_comment(Output& output, std::string_view line) {
  if (Status status = output.write(line); !status.is_ok()) return status;
  return output.end_line();
}

// Writes "%15.8g %15.8g %s\n" of the abscissa, the magnitude and the
// trailing text. The second field's room covers the separator after it, and
// a short trailing text is copied as a whole word from the line and its
// padding.
template <LineWriter Output>
[[gnu::always_inline]] inline Status write_record(Output& output, double abscissa, double magnitude,
                                                  std::string_view trailing) {
  const bool short_trailing = trailing.size() < kShortTrailing;
  char* record = nullptr;
  Status status =
      output.reserve(short_trailing ? kRecordColumns + kShortTrailing : kNumberWidth + 1 + kFieldRoom, record);
  if (!status.is_ok()) return status;
  format_two_numbers(abscissa, magnitude, record, record + kNumberWidth + 1);
  record[kNumberWidth] = ' ';
  record[kRecordColumns - 1] = ' ';
  if (short_trailing) {
    std::memcpy(record + kRecordColumns, trailing.data(), kShortTrailing);
    record[kRecordColumns + trailing.size()] = '\n';
    return output.commit_line(kRecordColumns + trailing.size() + 1);
  }
  output.commit(kRecordColumns);
  if (status = output.write(trailing); !status.is_ok()) return status;
  return output.end_line();
}

// Whether the steps of a data line met a fault, and then its code: the
// advance of the generated abscissa (in settings.start) or the abscissa's
// field before the magnitude, which passes on a fault of the parts (the
// real part's first), as the steps take them. A fault value is a NaN, so
// two comparisons of each value with itself pass every other line.
[[gnu::always_inline]] inline bool line_fault(const RecordValues& values, const RunSettings& settings,
                                              double magnitude_value, FloatingPointError& code) {
  const double first = settings.auto_abscissa ? settings.start : values.abscissa;
  if (first == first && magnitude_value == magnitude_value) [[likely]] return false;
  if (!is_fault(first) && !is_fault(magnitude_value)) return false;  // a NaN of the data
  code = fault_code(is_fault(first) ? first : magnitude_value);
  return true;
}

// Told of each line's comment or record before its output line is written;
// the program's conversion tells no one.
struct NoLineObserver {
  void comment(std::string_view) {}
  void record(double, double, std::string_view) {}
};

// Converts one line (its text without the newline) and writes its output
// line, if any; returns the status of that write, or a floating-point stop
// with nothing of the line written or observed. Inlined into the loops that
// convert many lines. The chunked conversion (chunk_conversion.cpp) takes
// the same steps in its own loop, with the values that its chunk has not
// yet supplied scanned as unknown.
// REQUIRES: the text is followed in memory by a line feed or NUL and more
// bytes, TextInput::kLinePadding in all, as a TextInput's lines are.
template <LineWriter Output, class Observer = NoLineObserver>
[[gnu::always_inline]] inline Status convert_padded_line(std::string_view line, Output& output,
                                                         RunSettings& settings, RecordValues& values,
                                                         Observer&& observer = {}) {
  switch (classify_line(line)) {
    case LineKind::blank: return Status::ok();
    case LineKind::comment:
      observer.comment(line);
      return write_comment(output, line);
    case LineKind::data: break;
  }
  std::string_view trailing = read_data_line(line, values, settings);
  const double magnitude_value = magnitude(values.real, values.imag);
  if (FloatingPointError code; line_fault(values, settings, magnitude_value, code)) [[unlikely]] {
    return stop_status(code);
  }
  observer.record(values.abscissa, magnitude_value, trailing);
  return write_record(output, values.abscissa, magnitude_value, trailing);
}

// Converts each line that `next_line(line)` delivers until it returns false,
// a write fails or a floating-point fault stops the conversion (everything
// before the failing line then written). Returns the failure, or ok.
template <class NextLine>
Status convert_lines(NextLine next_line, TextOutput& output, RunSettings& settings, RecordValues& values) {
  std::string_view line;
  while (next_line(line)) {
    if (Status status = convert_padded_line(line, output, settings, values); !status.is_ok()) return status;
  }
  return Status::ok();
}

}  // namespace zabs
