#include "conversion/conversion.h"

#include <algorithm>
#include <cstring>

#include "conversion/number_format.h"
#include "conversion/numeric_field.h"

namespace zabs {

namespace {

constexpr char kCommentMarker = ';';
constexpr char kWordSeparator = ' ';
constexpr int kWordsWithAbscissa = 3;
constexpr int kWordsWithoutAbscissa = 2;

bool is_blank_line(std::string_view line) {
  return std::all_of(line.begin(), line.end(), is_white_space);
}

// Scans up to `count` numbers into `targets`, stopping at the first field
// that does not convert; fields not reached keep their values.
void scan_numbers(std::string_view text, double* const* targets, int count) {
  std::size_t position = 0;
  for (int i = 0; i < count; ++i) {
    ScannedNumber number = scan_number(text, position);
    if (!number.converted) return;
    *targets[i] = number.value;
    position = number.next;
  }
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

void convert_line(std::string_view line, TextOutput& output, RunSettings& settings,
                  RecordValues& values) {
  if (is_blank_line(line)) return;
  if (line.front() == kCommentMarker) {
    output.write(line);
    output.end_line();
    return;
  }
  line = line.substr(0, line.find(kCommentMarker));

  int words = kWordsWithAbscissa;
  if (settings.auto_abscissa) {
    values.abscissa = settings.start;
    settings.start = add_step(settings.start, settings.step);
    double* const targets[] = {&values.real, &values.imag};
    scan_numbers(line, targets, 2);
    words = kWordsWithoutAbscissa;
  } else {
    double* const targets[] = {&values.abscissa, &values.real, &values.imag};
    scan_numbers(line, targets, 3);
  }
  std::string_view trailing = trailing_text(line, words);
  double value = magnitude(values.real, values.imag);

  char* record = output.reserve(2 * kNumberWidth + 2);
  format_number(values.abscissa, record);
  record[kNumberWidth] = ' ';
  format_number(value, record + kNumberWidth + 1);
  record[2 * kNumberWidth + 1] = ' ';
  output.commit(2 * kNumberWidth + 2);
  output.write(trailing);
  output.end_line();
}

void convert_stream(TextInput& input, TextOutput& output, RunSettings& settings) {
  RecordValues values;
  std::string_view line;
  while (input.next_line(line)) convert_line(line, output, settings, values);
}

ConversionResult convert_text(std::string_view input, RunSettings settings) {
  MemorySource source(input);
  TextInput reader(source);
  StringSink sink;
  TextOutput writer(sink);
  ConversionResult result;
  try {
    convert_stream(reader, writer, settings);
  } catch (const FloatingPointTrap& trap) {
    result.stop = trap.code;
  }
  writer.flush();
  result.output = sink.text();
  return result;
}

}  // namespace zabs
