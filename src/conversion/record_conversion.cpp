#include "conversion/conversion.h"

#include <cassert>
#include <cstring>

#include "conversion/record_line.h"

namespace zabs {

namespace {

constexpr char kWordSeparator = ' ';
constexpr int kWordsWithAbscissa = 3;
constexpr int kWordsWithoutAbscissa = 2;

// Where the trailing text starts when the numbers, all converted, were the
// line's first words: after the blanks that follow them (at a ';' when the
// comment follows at once); npos otherwise.
std::size_t trailing_start(std::string_view text, std::size_t fields_end, bool blank_separated) {
  std::size_t position = fields_end;
  if (position == std::string_view::npos || !blank_separated ||
      (position < text.size() && text[position] != kWordSeparator && text[position] != kCommentMarker)) {
    return std::string_view::npos;
  }
  while (position < text.size() && text[position] == kWordSeparator) ++position;
  return position;
}

// The text up to the comment marker, if any.
std::string_view before_comment(std::string_view text) {
  if (text.empty()) return text;
  auto* marker = static_cast<const char*>(std::memchr(text.data(), kCommentMarker, text.size()));
  return marker != nullptr ? text.substr(0, static_cast<std::size_t>(marker - text.data())) : text;
}

// What follows the first `words` blank-separated words and the blanks after them.
std::string_view trailing_text(std::string_view text, int words) {
  const char* p = text.data();
  const char* const end = p + text.size();
  for (int i = 0; i < words; ++i) {
    while (p < end && *p == kWordSeparator) ++p;
    auto* blank = static_cast<const char*>(std::memchr(p, kWordSeparator, static_cast<std::size_t>(end - p)));
    p = blank != nullptr ? blank : end;
  }
  while (p < end && *p == kWordSeparator) ++p;
  return std::string_view(p, static_cast<std::size_t>(end - p));
}

}  // namespace

std::string_view read_data_line(std::string_view line, RecordValues& values, RunSettings& settings) {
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

Status convert_line(std::string_view line, TextOutput& output, RunSettings& settings,
                    RecordValues& values) {
  switch (classify_line(line)) {
    case LineKind::blank: return Status::ok();
    case LineKind::comment: return write_comment(output, line);
    case LineKind::data: break;
  }
  std::string_view trailing = read_data_line(line, values, settings);
  return write_record(output, values.abscissa, magnitude(values.real, values.imag), trailing);
}

Status convert_stream(TextInput& input, TextOutput& output, RunSettings& settings) {
  RecordValues values;
  Status status = convert_lines([&](std::string_view& line) { return input.next_line(line); }, output, settings,
                                values);
  return status.is_ok() ? input.status() : status;
}

ConversionResult convert_text(std::string_view input, RunSettings settings) {
  MemorySource source(input);
  TextInput reader(source);
  StringSink sink;
  TextOutput writer(sink);
  ConversionResult result;
  Status status = convert_stream(reader, writer, settings);
  if (status.code() == Status::Code::floating_point_stop) {
    result.stop = static_cast<FloatingPointError>(status.detail());
  }
  assert(status.is_ok() || result.stop.has_value());
  status = writer.flush();
  assert(status.is_ok());
  result.output = sink.text();
  return result;
}

}  // namespace zabs
