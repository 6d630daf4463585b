/*
 * Checks convert_text on whole inputs held in memory: which bytes come out and which
 * floating-point fault, if any, ends the run. The first tests give fixed inputs with hand-written
 * results, built with record, for carried-over values, generated abscissas, odd characters and
 * stops. PlainModel then restates the line rules with plain string searches, and the last test
 * feeds it random lines and compares its joined records with a single convert_text run. The model
 * carries values from line to line, so both sides must see the same lines in the same order.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "conversion.h"
#include "numeric_field.h"
#include "support/number_columns.h"
#include "support/runs.h"

namespace zabs {
namespace {

using zabs_test::column;
using zabs_test::record;

// The step comes before the start: generated(0.5, 10) numbers the records 10, 10.5, 11.
RunSettings generated(double step, double start) { return RunSettings{true, step, start}; }

class RecordConversion : public ::testing::Test {};

TEST_F(RecordConversion, LinesInTurnWithValuesCarriedOver) {
  std::string input =
      "; sweep A\n"
      "\n"
      "1.0 3 4\n"
      "2.0 6 8 peak\n"
      "3.0 5 12 ; note\n"
      "  ; indented\n"
      "4.0\n"
      "5.0\t0\t2\tmark\n"
      "6.0 0 1 left  right \n"
      "7 3 4 5 6\n"
      "8 3 4 end";
  // The indented comment is a data line without numbers, so it repeats 3 and 13. In the line for 5
  // tabs join everything into one blank-separated word, so mark is not trailing text.
  std::string expected = "; sweep A\n" + record("1", "5") + record("2", "10", "peak") +
                         record("3", "13") + record("3", "13") + record("4", "13") +
                         record("5", "2") + record("6", "1", "left  right ") +
                         record("7", "5", "5 6") + record("8", "5", "end");
  ConversionResult result = convert_text(input, RunSettings{});
  EXPECT_EQ(result.output, expected);
  EXPECT_FALSE(result.stop);
}

TEST_F(RecordConversion, GeneratedAbscissas) {
  std::string input = "3 4\n6 8 peak\n; c\n\n5 12\n1 2 3\n  ; no number\n";
  // Comments and blank lines do not advance the abscissa. With just two values read from a line,
  // the 3 of "1 2 3" becomes trailing text, and the last line repeats the magnitude of 1 and 2 at
  // abscissa 12.
  std::string expected = record("10", "5") + record("10.5", "10", "peak") + "; c\n" +
                         record("11", "13") + record("11.5", "2.236068", "3") +
                         record("12", "2.236068");
  EXPECT_EQ(convert_text(input, generated(0.5, 10)).output, expected);
  EXPECT_EQ(convert_text("3 4\n5 12\n", generated(0, 0)).output, record("0", "5") + record("0", "13"));
}

TEST_F(RecordConversion, AbscissasFollowRepeatedAddition) {
  std::string input;
  for (int i = 0; i < 10; ++i) input += "1 0\n";
  std::string output = convert_text(input, generated(0.1, 0)).output;
  // 0.1 added ten times gives 0.9999999999999999, printed 1; nine times 0.8999999999999999.
  EXPECT_EQ(output.substr(9 * 33, 33), record("0.9", "1"));
  // Doubles near 1e17 lie 16 apart, so adding a step of 1 leaves the abscissa unchanged.
  EXPECT_EQ(convert_text("1 0\n1 0\n", generated(1, 1e17)).output,
            record("1e+17", "1") + record("1e+17", "1"));
}

// The Ctrl-Z case is written as two literals because a hex escape would otherwise take in the
// digit 5 that follows. Its expected record keeps the 4 before Ctrl-Z and nothing after it.
TEST_F(RecordConversion, LineKinds) {
  struct Case {
    const char* input;
    std::string expected;
  } cases[] = {
      {" \t\v\f\n", ""},
      {"\r\r\n", ""},
      {"1 3 4\r\n", record("1", "5")},
      {"\xff\n", record("0", "0")},
      {";\n", ";\n"},
      {"; last comment", "; last comment\n"},
      {" ;x\n", record("0", "0")},
      {"1 2 2;3 4\n", record("1", "2.8284271")},
      {"x 3 4\n", record("0", "0", "")},
      {"1 3 4 a\tb  c\n", record("1", "5", "a\tb  c")},
      {"1\t3\t4 tail\n", record("1", "5")},
      {"1 2 3 4\x1a" "5 6 7\n", record("1", "3.6055513", "4")},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convert_text(c.input, RunSettings{}).output, c.expected) << '"' << c.input << '"';
  }
}

TEST_F(RecordConversion, NulEndsTheLineForEveryStep) {
  using namespace std::string_literals;
  // The s suffix keeps the bytes after the NUL in the string; a plain literal would end there. The
  // line feed after the junk still separates the lines, so the second record appears.
  EXPECT_EQ(convert_text("1 3 4\0 junk ; \n2 6 8\n"s, RunSettings{}).output,
            record("1", "5") + record("2", "10"));
  EXPECT_EQ(convert_text("\0 3 4\n"s, RunSettings{}).output, "");
  EXPECT_EQ(convert_text(";c\0omment\n"s, RunSettings{}).output, ";c\n");
}

TEST_F(RecordConversion, LongLinesStayWhole) {
  std::string comment = ";" + std::string(300, 'c');
  std::string data = "1 3 4 " + std::string(500, 'w');
  EXPECT_EQ(convert_text(comment + "\n" + data + "\n", RunSettings{}).output,
            comment + "\n" + record("1", "5", std::string(500, 'w')));
}

TEST_F(RecordConversion, AFaultKeepsTheFinishedLinesAndWritesNothingOfTheFailingOne) {
  // 1e200 fits a double but its square does not, so the fault arises in the magnitude, after the
  // line's fields have been read.
  ConversionResult result = convert_text("1 3 4\n; c\n2 1e200 0 big\n3 3 4\n", RunSettings{});
  EXPECT_EQ(result.output, record("1", "5") + "; c\n");
  EXPECT_EQ(result.stop, FloatingPointError::overflow);

  result = convert_text("1 -NAN 0\n", RunSettings{});
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.stop, FloatingPointError::domain);

  // The second data line takes 1e308 and advances start beyond the range.
  result = convert_text("3 4\n3 4\n3 4\n", generated(1e308, 0));
  // The second record's own abscissa, 1e308, is still in range; the fault comes from advancing to
  // 2e308, and that record is lost as well.
  EXPECT_EQ(result.output, record("0", "5"));
  EXPECT_EQ(result.stop, FloatingPointError::overflow);

  // Here the number itself is beyond the range of a double, before any squaring.
  result = convert_text("1 2 3\n2 2e4932 0\n", RunSettings{});
  EXPECT_EQ(result.output, record("1", "3.6055513"));
  EXPECT_EQ(result.stop, FloatingPointError::overflow);
}

TEST_F(RecordConversion, SpecialValuesInRecords) {
  // A -NAN abscissa is printed without a stop, unlike the -NAN operand that ends a run above. In
  // the last line reading stops after +INF, at INITY, so 1 and +NAN are carried over and the
  // magnitude is +NAN, not 5.
  EXPECT_EQ(convert_text("-NAN +INF 0\n+INF 1 +NAN\n+INFINITY 3 4\n", RunSettings{}).output,
            record("-NAN", "+INF") + record("+INF", "+NAN") + record("+INF", "+NAN"));
}

// The record rules in their plainest form, field by field with scan_number,
// against which the conversion's fast paths are checked.
class PlainModel {
 public:
  // Takes one line without its line feed and returns its output, empty for a blank line. Blank and
  // comment lines return early and leave stops_ as it was, so a caller has to restore the model
  // after a line that stops.
  std::string convert(std::string line) {
    bool blank = true;
    for (char c : line) blank = blank && is_white_space(c);
    if (blank) return "";
    // An empty line has already returned as blank, so line[0] exists. A semicolon further in is
    // cut off below, and what precedes it still makes a record.
    if (line[0] == ';') return line + "\n";
    line = line.substr(0, line.find(';'));
    // Numbers go straight into the members, so fields after the first failed scan keep the values
    // of earlier lines.
    double* targets[] = {&abscissa_, &real_, &imag_};
    std::size_t position = 0;
    bool words = true;
    for (int i = 0; i < 3; ++i) {
      ScannedNumber number = scan_number(line, position);
      if (!number.converted) {
        words = false;
        break;
      }
      *targets[i] = number.value;
      std::string gap = line.substr(position, number.begin - position);
      // words stays true while the numbers are separated by blanks alone. A tab between them, or
      // no gap at all, means that numbers and blank-separated words no longer match.
      words = words && gap.find_first_not_of(' ') == std::string::npos && (i == 0 || !gap.empty());
      position = number.next;
    }
    std::size_t start = std::string::npos;
    // When the three numbers are also the first three words, trailing text starts at the next
    // nonblank. If text touches the third number, as in "3 4 5x y", the words are counted instead
    // and y is the trailing text.
    if (words && (position == line.size() || line[position] == ' ')) {
      start = line.find_first_not_of(' ', position);
    } else {
      // Past three blank-separated words.
      start = 0;
      for (int i = 0; i < 3 && start != std::string::npos; ++i) {
        // Each pass skips blanks and then one word. "1\t3\t4 tail" has two such words, so the
        // search runs out and no trailing text remains.
        start = line.find_first_not_of(' ', start);
        if (start != std::string::npos) start = line.find(' ', start);
      }
      if (start != std::string::npos) start = line.find_first_not_of(' ', start);
    }
    std::string trailing = start == std::string::npos ? "" : line.substr(start);
    const double magnitude_value = magnitude(real_, imag_);
    // The record is still returned when this is set; the caller must discard it.
    stops_ = is_fault(abscissa_) || is_fault(magnitude_value);
    return column(abscissa_) + " " + column(magnitude_value) + " " + trailing + "\n";
  }

 private:
  double abscissa_ = 0, real_ = 0, imag_ = 0;

 public:
  bool stops_ = false;  // the last line stops the run
};

TEST_F(RecordConversion, AgreesWithThePlainRulesOnRandomLines) {
  std::mt19937 random(5);
  auto pick = [&](const std::vector<std::string>& choices) { return choices[random() % choices.size()]; };
  auto digits = [&](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + random() % 10);
    return text;
  };
  auto number = [&]() {
    std::string text = pick({"", "", "-", "+"});
    text += digits(static_cast<int>(random() % 9));
    // Up to 8 digits before the point and a positive exponent of at most 99 keep a lone number
    // below 1e107, whose square is within range. Either digit run may be empty, which also yields
    // bare signs and points.
    if (random() % 3 != 0) text += "." + digits(static_cast<int>(random() % 19));
    // Exponents stay small where they could make a square overflow.
    if (random() % 4 == 0) text += pick({"e", "E", "e+"}) + digits(static_cast<int>(random() % 3));
    if (random() % 6 == 0) text += "e-" + digits(static_cast<int>(random() % 7));
    return text;
  };
  const std::vector<std::string> others = {"+INF", "+NAN", "-INF", "x", "peak", ";", "; note", ".", "-", "1e-400", "123456789012345678901"};
  // Repeating the single blank makes it three choices in seven. The empty separator runs two
  // tokens together, which can lengthen an exponent and so still produce a stop.
  const std::vector<std::string> separators = {" ", " ", " ", "  ", "\t", "\v", ""};
  std::string input;
  std::string expected;
  PlainModel model;
  for (int i = 0; i < 20000; ++i) {
    std::string line = pick({"", "", " ", "\t"});
    const int tokens = static_cast<int>(random() % 6);
    for (int t = 0; t < tokens; ++t) {
      if (t > 0) line += pick(separators);
      line += random() % 8 == 0 ? pick(others) : number();
    }
    if (random() % 4 == 0) line += pick(separators);
    // A line that would stop the run is left out.
    PlainModel before = model;
    const std::string record = model.convert(line);
    if (model.stops_) {
      // The stopping line has already changed the carried values, and convert_text will not see
      // that line, so they are put back.
      model = before;
    } else {
      expected += record;
      input += line + "\n";
    }
  }
  ConversionResult result = convert_text(input, RunSettings{});
  // A stop would cut the output short and leave the later lines unchecked.
  ASSERT_FALSE(result.stop);
  EXPECT_EQ(result.output, expected);
}

}  // namespace
}  // namespace zabs
