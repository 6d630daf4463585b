// Whole runs in this process: arguments, standard streams in memory, files
// in a temporary folder; each run's exit status, messages and outputs.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "invocation.h"
#include "support/runs.h"
#include "support/temporary_folder.h"

namespace zabs {
namespace {

namespace fs = std::filesystem;

using zabs_test::kOverflowReport;
using zabs_test::kUsage;
using zabs_test::record;
using zabs_test::RunResult;

// One sink that remembers everything written to standard output and
// standard error, in order, and each stream's own text.
class Terminal {
 public:
  class Stream final : public ByteSink {
   public:
    Stream(Terminal& terminal, const char* tag) : terminal_(terminal), tag_(tag) {}
    int write(const char* bytes, std::size_t count) override {
      if (fail_with != 0) return fail_with;
      ++writes;
      text.append(bytes, count);
      terminal_.both += tag_ + std::string(bytes, count);
      return 0;
    }
    std::string text;
    std::size_t writes = 0;
    int fail_with = 0;

   private:
    Terminal& terminal_;
    std::string tag_;
  };
  std::string both;  // each piece tagged with the stream it went to
  Stream out{*this, "[out]"};
  Stream err{*this, "[err]"};
};

class RunDriver : public zabs_test::TemporaryFolder {
 protected:
  // Runs zabs with `args`; a word starting with '@' names a file of the
  // temporary folder. Standard input holds `input`, or fails with
  // `input_error`. What the streams received is that of this run alone.
  RunResult run(std::vector<std::string> args, const std::string& input = "", int input_error = 0) {
    for (std::string& word : args) {
      if (!word.empty() && word[0] == '@') word = path(word.substr(1));
    }
    std::vector<char*> argv{const_cast<char*>("zabs")};
    for (std::string& word : args) argv.push_back(word.data());
    argv.push_back(nullptr);
    terminal.out.text.clear();
    terminal.out.writes = 0;
    terminal.err.text.clear();
    terminal.both.clear();
    MemorySource memory(input);
    FailingStream failing(input_error);
    ByteSource& source = input_error != 0 ? static_cast<ByteSource&>(failing) : memory;
    const RunStreams streams{source, input_identity, terminal.out, output_identity, output_is_terminal,
                             terminal.err};
    int status = run_program(static_cast<int>(argv.size() - 1), argv.data(), streams);
    return {status, terminal.out.text, terminal.err.text, terminal.both};
  }

  Terminal terminal;
  port::FileIdentity input_identity;
  port::FileIdentity output_identity;
  bool output_is_terminal = false;
};

TEST_F(RunDriver, StatusesAndMessages) {
  write("in.dat", "1 3 4\n");
  write("fp.dat", "1 3 4\n2 1e200 0\n3 3 4\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {{}, 0, "; zabs\n" + record("1", "5", "x"), ""},
      {{"?"}, 0, kUsage, ""},
      {{"@in?.dat"}, 0, kUsage, ""},
      {{"-b", "?"}, 2, kUsage, "-b isn't a legal argument \n\n"},
      {{"-a", "2e4932"}, 3, "", kOverflowReport},
      {{"@missing.dat"}, 1, "file " + path("missing.dat") + " not found\n", ""},
      {{"@in.dat", "@no/such/out.dat"}, 1, "", "can't open output file"},
      {{"@in.dat", "@in.dat"}, 1, "", "output file " + path("in.dat") + " is the input file\n"},
      {{"@fp.dat"}, 3, "; zabs" + path("fp.dat") + " \n" + record("1", "5"),
       kOverflowReport},
  };
  for (const Case& c : cases) {
    RunResult r = run(c.args, "1 3 4 x\n");
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

// Diagnostics on standard error follow what was written to standard output
// before them, so that a terminal shows them in order.
// A caller without files (the page) gets the program's answer to its
// command line in one reply: the header line and settings when it would
// convert, else what it prints and its exit status; a word that the
// program would take for a file name is a value of -a that is no number.
TEST_F(RunDriver, ACommandLineWithoutFilesGetsTheProgramsAnswer) {
  auto reply = [](std::vector<std::string> words) {
    std::vector<char*> argv{const_cast<char*>("zabs")};
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    CommandLineReply answer = reply_to_command_line(static_cast<int>(argv.size() - 1), argv.data());
    // The pointer's string is gone with `words`: keep its text.
    return std::make_pair(answer, std::string(answer.not_a_number != nullptr ? answer.not_a_number : ""));
  };
  const std::vector<std::vector<std::string>> as_the_program = {
      {}, {"-a"}, {"-a", "0.5"}, {"-a", "0.5", "10"}, {"-a", "1", "-a", "2"}, {"-a", "-1e400", "3"},
      {"?"}, {"-b"}, {"-a", "1e5000"}, {"-a", "1", "?x"}, {"-a", "1", "-q"},
  };
  for (const std::vector<std::string>& words : as_the_program) {
    const std::string where = ::testing::PrintToString(words);
    const auto [answer, word] = reply(words);
    const RunResult program = run(words);
    EXPECT_EQ(answer.status, program.status) << where;
    EXPECT_EQ(word, "") << where;
    if (answer.converts) {
      EXPECT_EQ(answer.header + "\n", program.out) << where;
      EXPECT_EQ(answer.messages, "") << where;
      RunSettings settings;
      RunEndings endings;
      std::vector<std::string> copy = words;
      std::vector<char*> argv{const_cast<char*>("zabs")};
      for (std::string& w : copy) argv.push_back(w.data());
      argv.push_back(nullptr);
      ASSERT_EQ(parse_command_line(static_cast<int>(argv.size() - 1), argv.data(), settings, endings), 1);
      EXPECT_EQ(answer.settings.auto_abscissa, settings.auto_abscissa) << where;
      EXPECT_EQ(answer.settings.step, settings.step) << where;
      EXPECT_EQ(answer.settings.start, settings.start) << where;
    } else {
      EXPECT_EQ(answer.header, "") << where;
      EXPECT_EQ(answer.messages, program.err + program.out) << where;
    }
  }
  const std::string usage = run({"?"}).out;
  struct NotANumber {
    std::vector<std::string> words;
    const char* word;
  } refused[] = {{{"-a", "x"}, "x"}, {{"-a", "1", "0x10"}, "0x10"}, {{"-a", "1", "2", "in.dat"}, "in.dat"},
                 {{"in.dat"}, "in.dat"}};
  for (const NotANumber& c : refused) {
    const auto [answer, word] = reply(c.words);
    EXPECT_FALSE(answer.converts);
    EXPECT_EQ(word, c.word);
    EXPECT_EQ(answer.status, 2);
    EXPECT_EQ(answer.messages, std::string(c.word) + " isn't a number for -a (digits, +, -, ., e and E only)\n\n" + usage);
  }
}

TEST_F(RunDriver, MessagesFollowTheOutputWrittenBeforeThem) {
  RunResult r = run({}, "1 3 4\n2 -NAN 0\n");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.both, "[out]; zabs\n" + record("1", "5") +
                        "[err]Floating point error: Domain.\nAbnormal program termination\n");
  RunResult illegal = run({"-x"});
  EXPECT_EQ(illegal.both, "[err]-x isn't a legal argument \n\n[out]" + kUsage);
}

// Every failure is reported, in order, and any failed write makes it 255.
TEST_F(RunDriver, EveryFailureIsReportedAndWritesDecideTheStatus) {
  terminal.out.fail_with = ENOSPC;
  RunResult both = run({}, "", EIO);
  EXPECT_EQ(both.status, 255);
  EXPECT_EQ(both.err, "read error: Input/output error\nwrite error: No space left on device\n");

  RunResult usage = run({"?"});
  EXPECT_EQ(usage.status, 255);

  terminal.out.fail_with = EPIPE;  // a reader that went away: no message
  RunResult pipe = run({}, "1 3 4\n");
  EXPECT_EQ(pipe.status, 255);
  EXPECT_EQ(pipe.err, "");
}

// A conversion's failure ends the run with its own message and with the
// exit status that the C interface gives it: the library's failures that
// the program never expects are named as they are, not as a shortage of
// memory.
TEST_F(RunDriver, AConversionsFailureEndsTheRunAsTheLibraryNamesIt) {
  struct Case {
    zabs_status status;
    int fault_or_error;
    int later_write_error;
    int exit_status;
    std::string err;
  } cases[] = {
      {ZABS_OK, 0, 0, 0, ""},
      {ZABS_FLOATING_POINT_STOP, ZABS_FAULT_OVERFLOW, 0, 3, kOverflowReport},
      {ZABS_FLOATING_POINT_STOP, ZABS_FAULT_DOMAIN, ENOSPC, 255,
       "Floating point error: Domain.\nAbnormal program termination\nwrite error: No space left on device\n"},
      {ZABS_READ_ERROR, EIO, 0, 1, "read error: Input/output error\n"},
      {ZABS_WRITE_ERROR, ENOSPC, 0, 255, "write error: No space left on device\n"},
      {ZABS_WRITE_ERROR, EPIPE, 0, 255, ""},
      {ZABS_OUT_OF_MEMORY, 0, 0, 1, "out of memory\n"},
      {ZABS_INTERNAL_ERROR, 0, 0, 1, "internal error\n"},
      {ZABS_INVALID_ARGUMENT, 0, 0, 1, "invalid argument\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(zabs_ending_name(c.status));
    zabs_failure failure = ZABS_FAILURE_INIT;
    failure.status = c.status;
    (c.status == ZABS_FLOATING_POINT_STOP ? failure.fault : failure.error) = c.fault_or_error;
    failure.later_write_error = c.later_write_error;
    RunEndings endings;
    endings.add(failure);
    terminal.err.text.clear();
    TextOutput standard_output(terminal.out);
    EXPECT_EQ(end_run(endings, standard_output, terminal.err), c.exit_status);
    EXPECT_EQ(zabs_exit_status(&failure), c.exit_status);
    EXPECT_EQ(terminal.err.text, c.err);
  }
}

TEST_F(RunDriver, AClosedStandardInputIsAReadError) {
  RunResult r = run({}, "", EBADF);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "; zabs\n");
  EXPECT_EQ(r.err, "read error: Bad file descriptor\n");
}

// Standard output that is the input file would feed the run its own
// records: refused before anything is created or written.
TEST_F(RunDriver, StandardOutputThatIsTheInputIsRefused) {
  write("in.dat", "1 3 4\n");
  port::File file;
  ASSERT_EQ(port::open_for_reading(path("in.dat").c_str(), file, output_identity), 0);
  input_identity = output_identity;
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"@in.dat"}, {"@in.dat", "@out.dat"}}) {
    RunResult r = run(args, "1 3 4\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "standard output is the input file\n");
  }
  EXPECT_FALSE(fs::exists(path("out.dat")));
  EXPECT_EQ(read("in.dat"), "1 3 4\n");
}

TEST_F(RunDriver, ANamedOutputGetsTheRecordsAndStandardOutputTheHeader) {
  write("in.dat", "; c\n1 3 4\n");
  write("out.dat", "old contents to be replaced, longer than the new ones\n");
  RunResult r = run({"@in.dat", "@out.dat", "-a", "0.5"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "; zabs" + path("in.dat") + " " + path("out.dat") + " -a 0.5 \n");
  EXPECT_EQ(read("out.dat"), "; c\n" + record("0", "3.1622777", "4"));
}

// Records for a terminal appear as they are made, one write per line, also
// from an input large enough for the threads; elsewhere the same records
// leave in large blocks.
TEST_F(RunDriver, RecordsForATerminalAreWrittenLineByLine) {
  std::string input;
  for (int i = 0; i < 120000; ++i) input += std::to_string(i) + " 3 4\n";
  output_is_terminal = true;
  RunResult to_terminal = run({}, input);
  const std::size_t terminal_writes = terminal.out.writes;
  output_is_terminal = false;
  RunResult to_file = run({}, input);
  EXPECT_EQ(to_terminal.status, 0);
  EXPECT_EQ(to_terminal.out, to_file.out);
  EXPECT_EQ(terminal_writes, 1u + 120000u);  // the header, then each record
  EXPECT_LT(terminal.out.writes, 100u);
}

}  // namespace
}  // namespace zabs
