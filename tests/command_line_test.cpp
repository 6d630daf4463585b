/*
 * Checks how the command line is sorted into positional arguments and the values of -a, and which
 * words end the scan early. The helper scan builds an argv from a list of words, runs
 * scan_command_line on it and flattens the outcome into text, so a table row can state a whole
 * result as a few literals. Settings are compared as text too, through settings_text. The
 * classifier is_numeric_word, which needs no argv, is tested directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "arithmetic.h"
#include "invocation.h"

namespace zabs {
namespace {

struct Scan {
  CommandLine line;
  std::string entries;  // argv[1..argc-1] after the scan, each followed by a blank
  RunSettings settings;
};

// The argv is laid out as main receives it: a program name first and a null pointer last, which
// the count passed on leaves out. The words' characters live in storage, which ends with this
// function, so whatever a test needs from argv is copied into entries before returning.
Scan scan(std::vector<std::string> words) {
  std::vector<std::string> storage = words;
  std::vector<char*> argv{const_cast<char*>("zabs")};
  for (std::string& word : storage) argv.push_back(word.data());
  argv.push_back(nullptr);
  Scan result{};
  result.line = scan_command_line(static_cast<int>(argv.size() - 1), argv.data(), result.settings);
  for (std::size_t i = 1; i + 1 < argv.size(); ++i) result.entries += std::string(argv[i]) + " ";
  if (result.line.illegal_argument != nullptr) {
    result.entries = std::string("illegal ") + result.line.illegal_argument;
  }
  return result;
}

// The sign of step is taken from its sign bit, so a negative zero reads "-0" and differs from a
// plain zero.
std::string settings_text(const RunSettings& s) {
  std::ostringstream text;
  text << (s.auto_abscissa ? "true" : "false") << ' ' << (std::signbit(s.step) ? "-" : "")
       << std::fabs(s.step) << ' ' << s.start;
  return text.str();
}

// The count includes the program name, so no words give 1. Positional words are moved to the front
// and the entries behind them stay as they were: "-a 2 10 7" becomes "7 2 10 7" with count 2. A
// repeated -a replaces only the values it brings, so "-a 1 2 -a 3" ends with step 3 and start 2.
TEST(CommandLine, RearrangesPositionalArgumentsAndFillsSettings) {
  struct Case {
    std::vector<std::string> words;
    int count;
    const char* entries;
    const char* settings;
  } cases[] = {
      {{}, 1, "", "false 0 0"},
      {{"-a"}, 1, "-a ", "true 0 0"},
      {{"-a", "2"}, 1, "-a 2 ", "true 2 0"},
      {{"-a", "2", "10"}, 1, "-a 2 10 ", "true 2 10"},
      {{"-a", "2", "10", "7"}, 2, "7 2 10 7 ", "true 2 10"},
      {{"-a", "-1.5e2"}, 1, "-a -1.5e2 ", "true -150 0"},
      {{"-a", "x"}, 2, "x x ", "true 0 0"},
      {{"-a", "-"}, 1, "-a - ", "true -0 0"},
      {{"-a", "1e2", "+3", ".5"}, 2, ".5 1e2 +3 .5 ", "true 100 3"},
      {{"-a", "1", "2", "-a", "3"}, 1, "-a 1 2 -a 3 ", "true 3 2"},
      {{"in.dat", "out.dat", "-a", "0.5", "10"}, 3, "in.dat out.dat -a 0.5 10 ", "true 0.5 10"},
      {{"-a", "0.5", "10", "in.dat", "out.dat"}, 3, "in.dat out.dat 10 in.dat out.dat ", "true 0.5 10"},
      {{"in.dat", "-a", "0.5", "out.dat"}, 3, "in.dat out.dat 0.5 out.dat ", "true 0.5 0"},
      {{"in.dat", "out?.dat"}, 3, "in.dat out?.dat ", "false 0 0"},
      {{"", "-a", ""}, 2, " -a  ", "true 0 0"},
      {{"a", "b", "c"}, 4, "a b c ", "false 0 0"},
  };
  for (const Case& c : cases) {
    Scan result = scan(c.words);
    std::string where = "arguments: " + ::testing::PrintToString(c.words);
    EXPECT_EQ(result.line.verdict, CommandLineVerdict::run) << where;
    EXPECT_EQ(result.line.count, c.count) << where;
    EXPECT_EQ(result.entries, c.entries) << where;
    EXPECT_EQ(settings_text(result.settings), c.settings) << where;
  }
}

// The earlier word decides: "? -b" asks for help, while "-b ?" is illegal. A question mark counts
// only at the start of a word. After -a has taken two numbers, "-5" is read as a switch.
TEST(CommandLine, StopsAtTheFirstHelpRequestOrUnrecognisedSwitch) {
  struct Case {
    std::vector<std::string> words;
    CommandLineVerdict verdict;
    const char* illegal;
  } cases[] = {
      {{"-b"}, CommandLineVerdict::illegal_switch, "-b"},
      {{"-"}, CommandLineVerdict::illegal_switch, "-"},
      {{"-a5"}, CommandLineVerdict::illegal_switch, "-a5"},
      {{"-A"}, CommandLineVerdict::illegal_switch, "-A"},
      {{"-?"}, CommandLineVerdict::illegal_switch, "-?"},
      {{"-a", "1", "2", "-5"}, CommandLineVerdict::illegal_switch, "-5"},
      {{"-a", "-b"}, CommandLineVerdict::illegal_switch, "-b"},
      {{"-b", "?"}, CommandLineVerdict::illegal_switch, "-b"},
      {{"file?.dat", "-b"}, CommandLineVerdict::illegal_switch, "-b"},
      {{"?"}, CommandLineVerdict::help_request, nullptr},
      {{"in.dat", "?x"}, CommandLineVerdict::help_request, nullptr},
      {{"-a", "?"}, CommandLineVerdict::help_request, nullptr},
      {{"?", "-b"}, CommandLineVerdict::help_request, nullptr},
  };
  for (const Case& c : cases) {
    Scan result = scan(c.words);
    std::string where = "arguments: " + ::testing::PrintToString(c.words);
    EXPECT_EQ(result.line.verdict, c.verdict) << where;
    if (c.illegal != nullptr) {
      EXPECT_EQ(result.entries, std::string("illegal ") + c.illegal) << where;
    }
  }
}

// The test is on characters, not on grammar, so "1-2" and "..." pass although neither is a number.
TEST(CommandLine, NumericWords) {
  for (const char* word : {"", "0", "1-2", "e", "+-", "-", "1.5E+3", "..."}) {
    EXPECT_TRUE(is_numeric_word(word)) << word;
  }
  for (const char* word : {"x", "1,5", "0x10", "?", "1 2", "\xb5", "INF"}) {
    EXPECT_FALSE(is_numeric_word(word)) << word;
  }
}

TEST(CommandLine, AnOverflowingValueStops) {
  EXPECT_EQ(scan({"-a", "2e4932", "?"}).line.verdict, CommandLineVerdict::floating_point_stop);
  EXPECT_EQ(scan({"-a", "1", "2e4932"}).line.verdict, CommandLineVerdict::floating_point_stop);
  // 1e400 is beyond a double yet does not stop the scan; the step becomes the largest finite
  // double.
  EXPECT_EQ(settings_text(scan({"-a", "1e400"}).settings), "true 1.79769e+308 0");
}

}  // namespace
}  // namespace zabs
