// The whole conversion of arbitrary bytes in memory, with and without
// generated abscissas: one output line per comment or data line and none per
// blank line, records of two 15-column numbers and a suffix of their line, and
// a floating-point stop only on a data line that can cause it.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "conversion.h"
#include "fuzz_support.h"

using zabs_fuzz::require;

namespace {

enum class Kind { blank, comment, data };

struct Line {
  std::string text;  // after the text-mode rules, cut at its NUL
  Kind kind;
};

// The lines as the text-mode rules deliver them: carriage returns dropped,
// data ended at Ctrl-Z, lines split at line feeds, each cut at a NUL.
std::vector<Line> lines_of(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    if (c == '\x1a') break;
    if (c != '\r') text += c;
  }
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    line = line.substr(0, line.find('\0'));
    Kind kind = line.find_first_not_of(" \t\n\v\f\r") == std::string::npos ? Kind::blank
                : line[0] == ';'                                          ? Kind::comment
                                                                          : Kind::data;
    lines.push_back({line, kind});
    start = end + 1;
  }
  return lines;
}

// The text after the first `words` blank-separated words and the blanks
// after them.
std::string expected_trailing(const std::string& text, int words) {
  std::size_t p = 0;
  for (int i = 0; i < words; ++i) {
    p = text.find_first_not_of(' ', p);
    if (p == std::string::npos) return "";
    p = text.find(' ', p);
    if (p == std::string::npos) return "";
  }
  p = text.find_first_not_of(' ', p);
  return p == std::string::npos ? "" : text.substr(p);
}

// Whether a number that some position of the line starts can be large
// enough to overflow a magnitude or stop the scan.
bool holds_a_huge_number(const std::string& line) {
  for (std::size_t p = 0; p < line.size(); ++p) {
    double value = std::strtod(line.c_str() + p, nullptr);
    if (std::fabs(value) >= 9e153) return true;
  }
  return false;
}

void check_number_field(std::string_view field, const std::string& line) {
  std::string_view text = zabs_fuzz::field_text(field);
  require(!text.empty(), "a right-justified number", line);
  if (text == "+INF" || text == "-INF" || text == "+NAN" || text == "-NAN") return;
  std::string copy(text);
  char* end = nullptr;
  std::strtod(copy.c_str(), &end);
  require(end == copy.c_str() + copy.size(), "a printed number", line);
}

constexpr double kSteps[] = {0.0, 0.5, -1.25, 1e-300, 1e300, DBL_MAX};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  zabs::RunSettings settings;
  settings.auto_abscissa = (data[0] & 1) != 0;
  settings.step = kSteps[(data[0] >> 1) % 6];
  settings.start = kSteps[(data[0] >> 4) % 6];
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  zabs::ConversionResult result = zabs::convert_text(input, settings);
  std::vector<Line> lines = lines_of(input);

  std::size_t at = 0;  // position in the output
  bool saw_negative_nan = false;
  bool saw_huge_number = settings.auto_abscissa && (settings.step >= 1e300 || settings.start >= 1e300);
  for (const Line& line : lines) {
    if (line.kind == Kind::blank) continue;
    if (line.kind == Kind::data) {
      saw_negative_nan = saw_negative_nan || line.text.find("-NAN") != std::string::npos;
      saw_huge_number = saw_huge_number || holds_a_huge_number(line.text);
    }
    if (at == result.output.size()) {
      // The output ends before this line: only a stop on a data line may cause that.
      require(result.stop.has_value(), "every line has its output line", line.text);
      require(line.kind == Kind::data, "a stop happens on a data line", line.text);
      if (*result.stop == zabs::FloatingPointError::domain) {
        require(saw_negative_nan, "a domain stop needs a -NAN part", line.text);
      } else {
        require(*result.stop == zabs::FloatingPointError::overflow, "only domain and overflow stops");
        require(saw_huge_number, "an overflow stop needs a huge number", line.text);
      }
      return 0;
    }
    std::size_t end = result.output.find('\n', at);
    require(end != std::string::npos, "every output line ends in a newline");
    std::string_view written(result.output.data() + at, end - at);
    at = end + 1;
    if (line.kind == Kind::comment) {
      require(written == line.text, "a comment line is copied", line.text);
      continue;
    }
    require(written.size() >= 32 && written[15] == ' ' && written[31] == ' ', "record layout", line.text);
    check_number_field(written.substr(0, 15), line.text);
    check_number_field(written.substr(16, 15), line.text);
    std::string cut = line.text.substr(0, line.text.find(';'));
    require(written.substr(32) == expected_trailing(cut, settings.auto_abscissa ? 2 : 3),
            "the trailing text follows the first words", line.text);
  }
  require(at == result.output.size(), "no output beyond the lines");
  require(!result.stop.has_value(), "no stop without a failing line");
  return 0;
}
