// Runs the built zabs binary in a fresh temporary directory and checks its
// standard output, standard error, exit status and the files it leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/runs.h"
#include "support/temporary_folder.h"

namespace {

namespace fs = std::filesystem;

using zabs_test::as_lines;
using zabs_test::kOverflowReport;
using zabs_test::kUsage;
using zabs_test::read_file;
using zabs_test::record;
using zabs_test::RunResult;
using zabs_test::write_file;

class EndToEnd : public zabs_test::TemporaryFolder {
 protected:
  // Runs zabs with `args` in the temporary directory, `input` on standard
  // input; standard output goes to `stdout_path` when one is given.
  RunResult run(const std::vector<std::string>& args, const std::string& input = "",
                const std::string& stdout_path = "") const {
    write(".stdin", input);
    const std::string out = stdout_path.empty() ? path(".stdout") : stdout_path;
    std::vector<std::string> command{ZABS_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    RunResult result;
    result.status = zabs_test::run_command(folder_.string(), command, {path(".stdin"), out, path(".stderr")});
    if (stdout_path.empty()) result.out = read(".stdout");
    result.err = read(".stderr");
    return result;
  }

  // Runs `command` with the POSIX shell in the temporary directory, $Z
  // naming the binary.
  int shell(const std::string& command) const { return zabs_test::run_shell(folder_.string(), ZABS_BINARY, command); }
};

// The tests that need a facility of the platform skip, saying why, where it
// is missing.
#define REQUIRE_POSIX_SHELL() \
  if (!zabs_test::has_posix_shell()) GTEST_SKIP() << "needs a POSIX shell"
#define REQUIRE_FILE(name) \
  if (!fs::exists(name)) GTEST_SKIP() << "needs " << (name)
// A memory limit on the program needs a shell's ulimit, and suits neither
// a sanitizer nor a wrapper such as valgrind or an emulator.
#define REQUIRE_MEMORY_LIMITS()                                                             \
  REQUIRE_POSIX_SHELL();                                                                    \
  if (ZABS_SANITIZED) GTEST_SKIP() << "a memory limit does not suit a sanitizer";          \
  if (std::getenv("ZABS_TEST_WRAPPER") != nullptr) GTEST_SKIP() << "a memory limit does not suit a wrapper"

TEST_F(EndToEnd, StandardInputToStandardOutputAfterTheHeader) {
  RunResult r = run({}, "; sweep\r\n1 3 4 peak\r\n\r\n2 6 8\x1a" "3 5 12\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "; zabs\n; sweep\n" + record("1", "5", "peak") + record("2", "10"));
  EXPECT_EQ(r.err, "");
}

// Every line written ends in the platform's text line end, on standard
// output, the output file and standard error alike.
TEST_F(EndToEnd, LinesEndInThePlatformsLineEnd) {
  const std::string end = zabs_test::text_line_end();
  write("in.dat", "; c\n1 3 4\n2 1e200 0\n");
  RunResult r = run({"in.dat", "out.dat"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(read_file(path(".stdout")), "; zabsin.dat out.dat " + end);
  EXPECT_EQ(read_file(path("out.dat")), "; c" + end + record("1", "5").substr(0, 32) + end);
  EXPECT_EQ(read_file(path(".stderr")), "Floating point error: Overflow." + end + "Abnormal program termination" + end);
}

TEST_F(EndToEnd, NamedInputToStandardOutput) {
  write("in.dat", "1 3 4\n");
  RunResult r = run({"in.dat", "-a", "0.5", "10"}, "9 9 9\n");
  EXPECT_EQ(r.status, 0);
  // The file is read, not standard input; with -a the third word is trailing text.
  EXPECT_EQ(r.out, "; zabsin.dat -a 0.5 10 \n" + record("10", "3.1622777", "4"));
}

TEST_F(EndToEnd, NamedOutputGetsTheRecordsAndStandardOutputTheHeader) {
  write("in.dat", "; c\n1 3 4\n2 6 8 x");
  write("out.dat", "old contents that are longer than the new ones, to be replaced\n");
  RunResult r = run({"in.dat", "out.dat", "third"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "; zabsin.dat out.dat third \n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read("out.dat"), "; c\n" + record("1", "5") + record("2", "10", "x"));
}

TEST_F(EndToEnd, HeaderEchoesTheRearrangedArguments) {
  write("in.dat", "");
  write("b.dat", "");
  struct Case {
    std::vector<std::string> args;
    const char* header;
  } cases[] = {
      {{"in.dat", "out.dat", "-a", "0.5"}, "; zabsin.dat out.dat -a 0.5 \n"},
      {{"-a", "0.5", "in.dat", "out.dat"}, "; zabsin.dat out.dat in.dat out.dat \n"},
      {{"-a", "0.5", "10", "in.dat"}, "; zabsin.dat 0.5 10 in.dat \n"},
      {{"-a", "in.dat"}, "; zabsin.dat in.dat \n"},
      {{"in.dat", "b.dat", "c.dat"}, "; zabsin.dat b.dat c.dat \n"},
      {{}, "; zabs\n"},
  };
  for (const Case& c : cases) {
    RunResult r = run(c.args);
    EXPECT_EQ(r.status, 0) << c.header;
    EXPECT_EQ(r.out, c.header);
  }
}

TEST_F(EndToEnd, HelpRequestsPrintTheUsageAndTouchNoFile) {
  write("out.dat", "keep");
  for (std::vector<std::string> args : {std::vector<std::string>{"?"}, {"in?.dat", "out.dat"},
                                        {"file?.dat", "-a", "2"}, {"?", "-b"}, {"-a", "?"}}) {
    RunResult r = run(args);
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_EQ(r.out, kUsage);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(read("out.dat"), "keep");
}

TEST_F(EndToEnd, UnrecognisedSwitchIsReportedBeforeTheUsage) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"-b"}, "-b isn't a legal argument \n\n"},
      {{"-"}, "- isn't a legal argument \n\n"},
      {{"-b", "?"}, "-b isn't a legal argument \n\n"},
      {{"file?.dat", "-b"}, "-b isn't a legal argument \n\n"},
      {{"-a", "1", "2", "-5"}, "-5 isn't a legal argument \n\n"},
      {{"-%s%n"}, "-%s%n isn't a legal argument \n\n"},
  };
  for (const Case& c : cases) {
    RunResult r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, kUsage);
  }
}

TEST_F(EndToEnd, MissingInputIsReportedOnStandardOutput) {
  write("out.dat", "keep");
  fs::create_directory(path("adir"));
  for (const char* name : {"in.dat", "adir"}) {
    RunResult r = run({name, "out.dat"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, std::string("file ") + name + " not found\n");
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(read("out.dat"), "keep");
}

TEST_F(EndToEnd, OutputThatCannotBeCreated) {
  write("in.dat", "1 3 4\n");
  fs::create_directory(path("adir"));
  for (const char* name : {"adir", "no/such/dir/out.dat"}) {
    RunResult r = run({"in.dat", name});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "can't open output file");
  }
  EXPECT_TRUE(fs::is_directory(path("adir")));
}

TEST_F(EndToEnd, OutputThatDesignatesTheInputIsRefused) {
  const std::string data = "1 3 4\n";
  write("in.dat", data);
  fs::create_hard_link(path("in.dat"), path("hard.dat"));
  std::vector<std::string> names{"in.dat", "./in.dat", "hard.dat"};
  std::error_code no_links;
  fs::create_symlink("in.dat", path("soft.dat"), no_links);
  if (!no_links) names.push_back("soft.dat");
  for (const std::string& name : names) {
    RunResult r = run({"in.dat", name});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("output file ") + name + " is the input file\n");
    EXPECT_EQ(read("in.dat"), data);
  }
  if (no_links) GTEST_SKIP() << "symbolic links cannot be made here: " << no_links.message();
  EXPECT_TRUE(fs::is_symlink(path("soft.dat")));
}

// A symbolic link at the output name is followed, as the shell's ">" follows
// it, and never removed: a regular target is truncated, a missing one
// created, a directory refused.
TEST_F(EndToEnd, ASymbolicLinkAsOutputIsFollowedAndKept) {
  write("in.dat", "1 3 4\n");
  write("target.dat", "old contents, longer than the record that replaces them\n");
  fs::create_directory(path("adir"));
  struct Case {
    const char* link;
    const char* target;
    int status;
    const char* written;  // the file that receives the records, if any
  } cases[] = {
      {"link.dat", "target.dat", 0, "target.dat"},
      {"dangling.dat", "new.dat", 0, "new.dat"},
      {"dir.link", "adir", 1, nullptr},
  };
  for (const Case& c : cases) {
    std::error_code no_links;
    fs::create_symlink(c.target, path(c.link), no_links);
    if (no_links) GTEST_SKIP() << "symbolic links cannot be made here: " << no_links.message();
    RunResult r = run({"in.dat", c.link});
    EXPECT_EQ(r.status, c.status) << c.link;
    EXPECT_TRUE(fs::is_symlink(path(c.link))) << c.link;
    if (c.written != nullptr) {
      EXPECT_EQ(r.err, "") << c.link;
      EXPECT_EQ(read(c.written), record("1", "5")) << c.link;
    } else {
      EXPECT_EQ(r.err, "can't open output file") << c.link;
    }
  }
  EXPECT_TRUE(fs::is_directory(path("adir")));
}

// Names of standard output itself, links all: the records follow the header
// on standard output, whether that is a file, a pipe or a terminal, and the
// system's links stay.
TEST_F(EndToEnd, StandardOutputNamedAsTheOutput) {
  REQUIRE_POSIX_SHELL();
  REQUIRE_FILE("/dev/stdout");
  write("in.dat", "1 3 4\n2 6 8\n");
  for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    RunResult to_file = run({"in.dat", name});
    EXPECT_EQ(to_file.status, 0) << name;
    EXPECT_EQ(to_file.err, "") << name;
    EXPECT_EQ(to_file.out, "; zabsin.dat " + std::string(name) + " \n" + record("1", "5") + record("2", "10"));
    ASSERT_EQ(shell("$Z in.dat " + std::string(name) + " | cat > piped"), 0);
    EXPECT_EQ(read("piped"), "; zabsin.dat " + std::string(name) + " \n" + record("1", "5") + record("2", "10"));
  }
  EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
}

// The system's null device is written, never removed.
TEST_F(EndToEnd, TheNullDeviceAsOutputIsWrittenAndKept) {
  write("in.dat", "1 3 4\n");
  RunResult r = run({"in.dat", zabs_test::null_device()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(run({zabs_test::null_device(), zabs_test::null_device()}).status, 0);
}

// A device node of our own, so that a fault would not remove the system's.
TEST_F(EndToEnd, ADeviceOutputIsWrittenAndKept) {
  write("in.dat", "1 3 4\n");
  if (!zabs_test::make_null_device(path("null"))) GTEST_SKIP() << "making a device node needs root on POSIX";
  RunResult r = run({"in.dat", "null"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(fs::symlink_status(path("null")).type(), fs::file_type::character);
}

TEST_F(EndToEnd, AFifoOutputIsWrittenAndKept) {
  REQUIRE_POSIX_SHELL();
  write("in.dat", "1 3 4\n2 6 8\n");
  if (!zabs_test::make_fifo(path("fifo"))) GTEST_SKIP() << "needs FIFOs";
  ASSERT_EQ(shell("cat fifo > got &"), 0);
  RunResult r = run({"in.dat", "fifo"});
  EXPECT_EQ(r.status, 0);
  for (int i = 0; i < 200 && read("got").size() < 66; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(read("got"), record("1", "5") + record("2", "10"));
  EXPECT_TRUE(fs::is_fifo(path("fifo")));
}

// A named output that is a terminal gets each record as it is made, as a
// standard output that is one does: the record of a line from a FIFO
// arrives while the FIFO is still open.
TEST_F(EndToEnd, ANamedTerminalGetsEachRecordAsItIsMade) {
  std::string terminal_name;
  const int terminal = zabs_test::open_pseudo_terminal(terminal_name);
  if (terminal < 0) GTEST_SKIP() << "needs pseudo-terminals";
  if (!zabs_test::make_fifo(path("in"))) GTEST_SKIP() << "needs FIFOs";
  RunResult r;
  std::thread zabs([&] { r = run({"in", terminal_name}); });
  std::string before_end;  // what arrived while the FIFO was still open
  {
    std::ofstream in(path("in"), std::ios::binary);  // waits for zabs to open it
    in << "1 3 4\n" << std::flush;
    before_end = zabs_test::read_pseudo_terminal(terminal, 5000);
  }
  zabs.join();
  const std::string after_end = zabs_test::read_pseudo_terminal(terminal, 100);
  zabs_test::close_pseudo_terminal(terminal);
  EXPECT_EQ(r.status, 0);
  std::string expected = record("1", "5");
  expected.insert(expected.size() - 1, "\r");  // the terminal's line end
  EXPECT_EQ(before_end, expected);
  EXPECT_EQ(after_end, "");
}

// The memory of a run stays within one bound for every shape of line, the
// threads' included: 6-byte lines, whose records are five times as long,
// as much as lines of the usual length.
TEST_F(EndToEnd, MemoryStaysBoundedForShortLines) {
  if (ZABS_SANITIZED) GTEST_SKIP() << "a sanitizer keeps memory of its own";
  if (std::getenv("ZABS_TEST_WRAPPER") != nullptr) GTEST_SKIP() << "a wrapper keeps memory of its own";
  if (zabs_test::peak_child_memory_kib() < 0) GTEST_SKIP() << "the platform does not tell a run's peak memory";
  {
    std::string input;  // gone before the run, whose start as a copy of this process counts
    for (int i = 0; i < 3000000; ++i) input += "1 3 4\n";
    write("short.dat", input);
  }
  RunResult r = run({"short.dat", zabs_test::null_device()});
  EXPECT_EQ(r.status, 0);
  // 2.5 MiB on one processor, and 512 KiB for each of the two chunks of
  // each further thread (the figures that README states), with 1.5 MiB to
  // spare for the threads' stacks and the system's libraries.
  const long threads = static_cast<long>(std::thread::hardware_concurrency());
  const long bound = 4 * 1024 + 1024 * (threads > 1 ? threads - 1 : 0);
  EXPECT_LE(zabs_test::peak_child_memory_kib(), bound) << threads << " processors";
}

TEST_F(EndToEnd, WriteFailuresEndWithStatus255) {
  REQUIRE_FILE("/dev/full");
  write("in.dat", "1 3 4\n");
  RunResult to_file = run({"in.dat", "/dev/full"});
  EXPECT_EQ(to_file.status, 255);
  EXPECT_EQ(to_file.err, "write error: No space left on device\n");
  RunResult to_stdout = run({"in.dat"}, "", "/dev/full");
  EXPECT_EQ(to_stdout.status, 255);
  EXPECT_EQ(to_stdout.err, "write error: No space left on device\n");
  RunResult usage = run({"?"}, "", "/dev/full");
  EXPECT_EQ(usage.status, 255);
}

TEST_F(EndToEnd, AReadErrorEndsTheConversionWithStatus1) {
  REQUIRE_FILE("/proc/self/mem");
  RunResult r = run({"/proc/self/mem", "out.dat"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "; zabs/proc/self/mem out.dat \n");
  EXPECT_EQ(r.err, "read error: Input/output error\n");
  EXPECT_EQ(read("out.dat"), "");
}

TEST_F(EndToEnd, AFloatingPointStopKeepsEverythingBeforeTheFailingLine) {
  std::string input;
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    input += std::to_string(i) + " 3 4 row\n";
    expected += record(std::to_string(i), "5", "row");
  }
  input += "; last comment\n9 1e200 0 fails\n10 3 4\n";
  expected += "; last comment\n";
  write("in.dat", input);
  RunResult r = run({"in.dat", "out.dat"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "; zabsin.dat out.dat \n");
  EXPECT_EQ(r.err, kOverflowReport);
  EXPECT_EQ(read("out.dat"), expected);

  RunResult on_stdout = run({}, "1 3 4\n2 -NAN 0\n");
  EXPECT_EQ(on_stdout.status, 3);
  EXPECT_EQ(on_stdout.out, "; zabs\n" + record("1", "5"));
  EXPECT_EQ(on_stdout.err, "Floating point error: Domain.\nAbnormal program termination\n");
}

TEST_F(EndToEnd, AnOverflowingSwitchValueStopsBeforeAnyFileIsOpened) {
  write("in.dat", "1 3 4\n");
  write("out.dat", "keep");
  RunResult r = run({"in.dat", "out.dat", "-a", "2e4932"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kOverflowReport);
  EXPECT_EQ(read("out.dat"), "keep");
}

TEST_F(EndToEnd, LongLinesAndBinaryBytesPassWhole) {
  std::string words(1 << 20, 'w');
  std::string input = "1 3 4 " + words + "\n;" + words + "\n" + std::string("2 6 8\0tail\n", 11);
  write("in.dat", input);
  RunResult r = run({"in.dat", "out.dat"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read("out.dat"), record("1", "5", words) + ";" + words + "\n" + record("2", "10"));
}

TEST_F(EndToEnd, AFiftyMegabyteLineWithoutNewline) {
  const std::size_t size = 50u << 20;
  std::string input = "1 3 4 " + std::string(size, 'w');
  write("in.dat", input);
  RunResult r = run({"in.dat", "out.dat"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::string output = read("out.dat");
  ASSERT_EQ(output.size(), 32 + size + 1);
  EXPECT_EQ(output.substr(0, 32), record("1", "5").substr(0, 32));
  EXPECT_EQ(output.find_first_not_of('w', 32), size + 32);
  EXPECT_EQ(output.back(), '\n');
}

// A line too long for the memory allowed is a read error, not a crash.
TEST_F(EndToEnd, ALineTooLongForMemoryIsAReadError) {
  REQUIRE_MEMORY_LIMITS();
  write("in.dat", "1 3 4\n2 " + std::string(96u << 20, 'x') + "\n3 3 4\n");
  EXPECT_EQ(shell("ulimit -v 65536 && $Z in.dat out.dat >out 2>err"), 1);
  EXPECT_EQ(read("err"), "read error: Cannot allocate memory\n");
  EXPECT_EQ(read("out.dat"), record("1", "5"));
}

// A long line under a limit on the address space converts on every
// processor as on one (about 56 MiB for this one): the threads' stacks are
// small, and a chunk that cannot grow for it (the tighter limit, on many
// processors) hands the line to the calling thread once the threads'
// memory is freed. Lines before it are converted on the threads.
TEST_F(EndToEnd, ALongLineUnderAMemoryLimitConvertsOnAllProcessors) {
  REQUIRE_MEMORY_LIMITS();
  std::string lines;
  for (int i = 0; i < 40000; ++i) lines += std::to_string(i) + " 3 4\n";
  const std::string words(20u << 20, 'w');
  write("in.dat", lines + "1 3 4 " + words + "\n" + lines);
  std::string records;
  for (int i = 0; i < 40000; ++i) records += record(std::to_string(i), "5");
  for (const char* limit : {"98304", "65536"}) {
    EXPECT_EQ(shell(std::string("ulimit -v ") + limit + " && $Z in.dat out.dat >out 2>err"), 0) << limit;
    EXPECT_EQ(read("err"), "") << limit;
    const std::string output = read("out.dat");
    EXPECT_TRUE(output == records + record("1", "5", words) + records) << limit << ": " << output.size() << " bytes";
  }
}

// An input of 4.5 GiB, most of it a hole of zero bytes (one line, which a
// NUL makes blank), as a 32-bit system must handle it too: the lines after
// the hole are read, and the input named as the output is refused and kept
// (its identity needs the file's status, which 32-bit offsets cannot give).
TEST_F(EndToEnd, AnInputBeyondFourGibibytes) {
  // An emulator passes the reads through at the system's speed (env stands
  // for it, see tests/CMakeLists.txt); valgrind takes minutes.
  const char* const wrapper = std::getenv("ZABS_TEST_WRAPPER");
  if (wrapper != nullptr && std::string(wrapper) != "env") GTEST_SKIP() << "4.5 GiB take minutes under " << wrapper;
  const std::uint64_t tail_offset = std::uint64_t{9} << 29;
  const std::string tail = "\n2 6 8 end\n3 5 12\n";
  if (!zabs_test::make_sparse_file(path("in.dat"), "1 3 4\n", tail_offset, tail)) {
    GTEST_SKIP() << "a sparse file cannot be made here";
  }
  RunResult r = run({"in.dat", "out.dat"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read("out.dat"), record("1", "5") + record("2", "10", "end") + record("3", "13"));

  r = run({"in.dat", "in.dat"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "output file in.dat is the input file\n");
  EXPECT_EQ(fs::file_size(path("in.dat")), tail_offset + tail.size());
}

TEST_F(EndToEnd, NulAndCtrlZInsideLines) {
  using namespace std::string_literals;
  write("in.dat", "1 3 4\0 ignored ; 9\n;note\0hidden\n\0 9 9 9\n2 6 8 x\x1ay\n3 5 12\n"s);
  RunResult r = run({"in.dat", "out.dat"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read("out.dat"), record("1", "5") + ";note\n" + record("2", "10", "x"));
}

// Seeded random bytes, and random bytes among plausible lines: no crash, and
// a documented end.
TEST_F(EndToEnd, RandomBinaryData) {
  std::mt19937_64 random(5);
  for (int trial = 0; trial < 8; ++trial) {
    std::string input;
    for (int i = 0; i < 200000; ++i) {
      if (trial % 2 == 1 && i % 50 == 0) input += "\n1.5 -2e3 +4 tag ";
      input += static_cast<char>(random());
    }
    write("in.dat", input);
    RunResult r = run({"in.dat", "out.dat"});
    if (r.status == 3) {
      EXPECT_TRUE(r.err == kOverflowReport ||
                  r.err == "Floating point error: Domain.\nAbnormal program termination\n")
          << r.err;
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(r.out, "; zabsin.dat out.dat \n");
  }
}

// Standard output that is the input file would make the run read its own
// records without end: refused before anything is created or written.
TEST_F(EndToEnd, AppendingToTheInputIsRefused) {
  REQUIRE_POSIX_SHELL();
  std::string data;
  for (int i = 0; i < 20000; ++i) data += std::to_string(i) + " 3 4\n";
  for (const char* command : {"$Z f >> f 2>err", "$Z < f >> f 2>err", "$Z f out >> f 2>err",
                              "ln -sf f g && $Z g >> f 2>err"}) {
    write("f", data);
    EXPECT_EQ(shell(command), 1) << command;
    EXPECT_EQ(read("err"), "standard output is the input file\n") << command;
    EXPECT_EQ(read("f"), data) << command;
    EXPECT_FALSE(fs::exists(path("out"))) << command;
  }
}

// The same refusal, the standard streams opened by the test itself (on
// Windows too), and none for two different files.
TEST_F(EndToEnd, AppendingToTheInputIsRefusedOnEveryPlatform) {
  const std::string data = "1 3 4\n2 6 8\n";
  write(".stdin", "");
  for (bool same : {true, false}) {
    write("f", data);
    write("g", data);
    const std::string out = path(same ? "f" : "g");
    const int status = zabs_test::run_command(folder_.string(), {ZABS_BINARY, "f"},
                                              {path(".stdin"), out, path(".stderr"), true});
    if (same) {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(read(".stderr"), "standard output is the input file\n");
      EXPECT_EQ(read("f"), data);
    } else {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(read(".stderr"), "");
      EXPECT_EQ(read("f"), data);
      std::string appended = read("g");
      std::erase(appended, '\r');
      EXPECT_EQ(appended, data + "; zabsf \n" + record("1", "5") + record("2", "10"));
    }
  }
}

// A file size limit makes the write fail, as a full disk does; the header and
// every record before the limit stay.
TEST_F(EndToEnd, AFileSizeLimitIsAWriteFailure) {
  REQUIRE_POSIX_SHELL();
  std::string input;
  for (int i = 0; i < 10000; ++i) input += std::to_string(i) + " 3 4\n";
  write("x.dat", input);
  EXPECT_EQ(shell("ulimit -f 100 && $Z x.dat x.out >out 2>err"), 255);
  EXPECT_EQ(read("err"), "write error: File too large\n");
  EXPECT_EQ(read("out"), "; zabsx.dat x.out \n");
  std::string output = read("x.out");  // the limit's unit is the shell's
  EXPECT_TRUE(output.size() == 100u * 512 || output.size() == 100u * 1024) << output.size();
  std::string expected;
  for (int i = 0; expected.size() < output.size(); ++i) expected += record(std::to_string(i), "5");
  EXPECT_EQ(output, expected.substr(0, output.size()));
}

// A failed read and a failed standard output: both are reported.
TEST_F(EndToEnd, TwoFailuresTwoMessages) {
  REQUIRE_FILE("/proc/self/mem");
  REQUIRE_FILE("/dev/full");
  RunResult r = run({"/proc/self/mem"}, "", "/dev/full");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "read error: Input/output error\nwrite error: No space left on device\n");
}

// Too little memory for the buffers ends the run with a message, never an
// abort, under any limit.
TEST_F(EndToEnd, TooLittleMemoryIsAFailureNotACrash) {
  REQUIRE_MEMORY_LIMITS();
  write("small.dat", "1 3 4\n2 6 8\n");
  int failures = 0;
  for (int kib = 1000; kib <= 12000; kib += 250) {
    const std::string limit = std::to_string(kib);
    int status = shell("ulimit -v " + limit + " && $Z small.dat out.dat >out 2>err");
    const std::string err = read("err");
    if (status == 0) {
      EXPECT_EQ(read("out.dat"), record("1", "5") + record("2", "10")) << limit;
    } else if (status == 1 && err == "out of memory\n") {
      ++failures;
    } else {
      // The loader or the runtime may refuse to start at all under a tight
      // limit; the program itself never aborts.
      EXPECT_EQ(err.find("terminate"), std::string::npos) << limit << ": " << err;
      EXPECT_NE(status, -1) << limit;
      EXPECT_NE(status, 134) << limit;
    }
  }
  EXPECT_GT(failures, 0) << "no limit left too little memory for the buffers alone";
}

// Closed standard descriptors are held, so no file the run opens takes their
// number, and they still behave as closed.
TEST_F(EndToEnd, ClosedStandardDescriptorsStayClosed) {
  REQUIRE_POSIX_SHELL();
  write("fp.dat", "1 3 4\n2 1e200 0\n");
  write("in.dat", "1 3 4\n");
  EXPECT_EQ(shell("$Z fp.dat o3 >&- 2>&-"), 255);
  EXPECT_EQ(read("o3"), "");  // the header could not be written, so nothing ran
  EXPECT_EQ(shell("$Z in.dat o4 <&- >&- 2>&-"), 255);
  EXPECT_EQ(read("o4"), "");
  EXPECT_EQ(shell("$Z <&- >out 2>err"), 1);
  EXPECT_EQ(read("err"), "read error: Bad file descriptor\n");
  EXPECT_EQ(shell("$Z fp.dat 2>&- >out"), 3);
  EXPECT_EQ(read("out"), "; zabsfp.dat \n" + record("1", "5"));
  EXPECT_EQ(shell("$Z in.dat >&- 2>err"), 255);
  EXPECT_EQ(read("err"), "write error: Bad file descriptor\n");
}

// With SIGPIPE ignored, a FIFO output whose reader leaves fails the run, and
// the header on standard output is still written.
TEST_F(EndToEnd, AFifoOutputWhoseReaderLeaves) {
  REQUIRE_POSIX_SHELL();
  std::string input;
  for (int i = 0; i < 200000; ++i) input += "1 3 4\n";
  write("big.dat", input);
  if (!zabs_test::make_fifo(path("fifo"))) GTEST_SKIP() << "needs FIFOs";
  EXPECT_EQ(shell("(head -c 10 fifo >/dev/null &) && trap '' PIPE && $Z big.dat fifo >out 2>err"), 255);
  EXPECT_EQ(read("out"), "; zabsbig.dat fifo \n");
  EXPECT_EQ(read("err"), "");
}

TEST_F(EndToEnd, ABrokenPipeEndsTheRunQuietly) {
  REQUIRE_POSIX_SHELL();
  std::string input;
  for (int i = 0; i < 200000; ++i) input += "1 3 4\n";
  write("big.dat", input);
  auto begin = std::chrono::steady_clock::now();
  ASSERT_EQ(shell("$Z big.dat 2>err | head -1 > first"), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(30));
  EXPECT_EQ(read("first"), "; zabsbig.dat \n");
  EXPECT_EQ(read("err"), "");

  // With SIGPIPE ignored the write fails instead: still no message.
  ASSERT_EQ(shell("(trap '' PIPE; $Z big.dat 2>err; echo $? >status) | head -1 >first"), 0);
  EXPECT_EQ(read("first"), "; zabsbig.dat \n");
  EXPECT_EQ(read("err"), "");
  EXPECT_EQ(read("status"), "255\n");
}

}  // namespace
