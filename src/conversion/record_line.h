// The steps of converting one line, shared by the line-by-line conversion
// and the chunked one: what kind a line is, reading a data line's numbers and
// trailing text, and writing a record or a comment to any output that offers
// TextOutput's writing calls (write, reserve, commit, commit_line, end_line).
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "conversion/conversion.h"
#include "conversion/number_format.h"
#include "conversion/numeric_field.h"
#include "streams/status.h"
#include "streams/text_input.h"

namespace zabs {

constexpr char kCommentMarker = ';';

enum class LineKind : unsigned char { blank, comment, data };

inline LineKind classify_line(std::string_view line) {
  for (char c : line) {
    if (!is_white_space(c)) return line.front() == kCommentMarker ? LineKind::comment : LineKind::data;
  }
  return LineKind::blank;
}

// Takes a data line's values into `values`: the generated abscissa (then
// advancing settings.start) with auto_abscissa, and the numbers that the
// line supplies; values that it does not supply are left as they are.
// Returns the record's trailing text, a part of `line`. Throws
// FloatingPointTrap when the advance or a number overflows.
// REQUIRES: the line is padded as convert_line requires.
std::string_view read_data_line(std::string_view line, RecordValues& values, RunSettings& settings);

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

// Converts each line that `next_line(line)` delivers until it returns false,
// a write fails or a floating-point fault stops the conversion (everything
// before the failing line then written). Returns the failure, or ok.
template <class NextLine>
Status convert_lines(NextLine next_line, TextOutput& output, RunSettings& settings, RecordValues& values) {
  std::string_view line;
  try {
    while (next_line(line)) {
      if (Status status = convert_line(line, output, settings, values); !status.is_ok()) return status;
    }
  } catch (const FloatingPointTrap& trap) {
    return stop_status(trap.code);
  }
  return Status::ok();
}

template <class Output>
Status write_comment(Output& output, std::string_view line) {
  if (Status status = output.write(line); !status.is_ok()) return status;
  return output.end_line();
}

// Writes "%15.8g %15.8g %s\n" of the abscissa, the magnitude and the
// trailing text. The second field's room covers the separator after it, and
// a short trailing text is copied as a whole word from the line and its
// padding.
template <class Output>
Status write_record(Output& output, double abscissa, double magnitude, std::string_view trailing) {
  const bool short_trailing = trailing.size() < kShortTrailing;
  char* record = nullptr;
  Status status = output.reserve(short_trailing ? kRecordColumns + kShortTrailing : kNumberWidth + 1 + kFieldRoom, record);
  if (!status.is_ok()) return status;
  format_number(abscissa, record);
  record[kNumberWidth] = ' ';
  format_number(magnitude, record + kNumberWidth + 1);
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

}  // namespace zabs
