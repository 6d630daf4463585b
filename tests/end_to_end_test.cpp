// Runs the built zabs binary in a fresh temporary directory and checks its
// standard output, standard error, exit status and the files it leaves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kUsage =
    "zabs   version 1.1 - convert real & imag parts to magnitude\n"
    "usage: zabs  infile  [outfile]  [options]\n"
    "options are:\n"
    "  -a  [step [start]] automatic abscissas \n";

const std::string kOverflowReport = "Floating point error: Overflow.\nAbnormal program termination\n";

std::string record(const std::string& abscissa, const std::string& magnitude,
                   const std::string& trailing = "") {
  return std::string(15 - abscissa.size(), ' ') + abscissa + " " +
         std::string(15 - magnitude.size(), ' ') + magnitude + " " + trailing + "\n";
}

struct Result {
  int status = -1;  // exit status, or -1 after a signal
  std::string out;
  std::string err;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zabs-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path path(const std::string& name) const { return dir_ / name; }
  void write(const std::string& name, const std::string& bytes) const { write_file(path(name), bytes); }
  std::string read(const std::string& name) const { return read_file(path(name)); }

  // Runs zabs with `args` in the temporary directory, `input` on standard
  // input; standard output goes to `stdout_path` when one is given.
  Result run(const std::vector<std::string>& args, const std::string& input = "",
             const std::string& stdout_path = "") const {
    write_file(dir_ / ".stdin", input);
    fs::path out = stdout_path.empty() ? dir_ / ".stdout" : fs::path(stdout_path);
    pid_t child = fork();
    if (child == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(120);
      int in_fd = open(".stdin", O_RDONLY);
      int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err_fd = open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in_fd < 0 || out_fd < 0 || err_fd < 0) _exit(121);
      dup2(in_fd, 0);
      dup2(out_fd, 1);
      dup2(err_fd, 2);
      // ZABS_TEST_WRAPPER, such as "valgrind -q", runs the binary under a tool.
      std::vector<std::string> words;
      if (const char* wrapper = std::getenv("ZABS_TEST_WRAPPER")) {
        std::istringstream split(wrapper);
        for (std::string word; split >> word;) words.push_back(word);
      }
      words.push_back(ZABS_BINARY);
      words.insert(words.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& word : words) argv.push_back(word.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(122);
    }
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    Result result;
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    if (stdout_path.empty()) result.out = read_file(dir_ / ".stdout");
    result.err = read_file(dir_ / ".stderr");
    return result;
  }

  fs::path dir_;
};

TEST_F(EndToEnd, StandardInputToStandardOutputAfterTheHeader) {
  Result r = run({}, "; sweep\r\n1 3 4 peak\r\n\r\n2 6 8\x1a" "3 5 12\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "; zabs\n; sweep\n" + record("1", "5", "peak") + record("2", "10"));
  EXPECT_EQ(r.err, "");
}

TEST_F(EndToEnd, NamedInputToStandardOutput) {
  write("in.dat", "1 3 4\n");
  Result r = run({"in.dat", "-a", "0.5", "10"}, "9 9 9\n");
  EXPECT_EQ(r.status, 0);
  // The file is read, not standard input; with -a the third word is trailing text.
  EXPECT_EQ(r.out, "; zabsin.dat -a 0.5 10 \n" + record("10", "3.1622777", "4"));
}

TEST_F(EndToEnd, NamedOutputGetsTheRecordsAndStandardOutputTheHeader) {
  write("in.dat", "; c\n1 3 4\n2 6 8 x");
  write("out.dat", "old contents that are longer than the new ones, to be replaced\n");
  Result r = run({"in.dat", "out.dat", "third"});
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
    Result r = run(c.args);
    EXPECT_EQ(r.status, 0) << c.header;
    EXPECT_EQ(r.out, c.header);
  }
}

TEST_F(EndToEnd, HelpRequestsPrintTheUsageAndTouchNoFile) {
  write("out.dat", "keep");
  for (std::vector<std::string> args : {std::vector<std::string>{"?"}, {"in?.dat", "out.dat"},
                                        {"file?.dat", "-a", "2"}, {"?", "-b"}, {"-a", "?"}}) {
    Result r = run(args);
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
    Result r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, kUsage);
  }
}

TEST_F(EndToEnd, MissingInputIsReportedOnStandardOutput) {
  write("out.dat", "keep");
  fs::create_directory(path("adir"));
  for (const char* name : {"in.dat", "adir"}) {
    Result r = run({name, "out.dat"});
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
    Result r = run({"in.dat", name});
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
  fs::create_symlink("in.dat", path("soft.dat"));
  for (const char* name : {"in.dat", "./in.dat", "hard.dat", "soft.dat"}) {
    Result r = run({"in.dat", name});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("output file ") + name + " is the input file\n");
    EXPECT_EQ(read("in.dat"), data);
  }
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
    fs::create_symlink(c.target, path(c.link));
    Result r = run({"in.dat", c.link});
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
  write("in.dat", "1 3 4\n2 6 8\n");
  for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    Result to_file = run({"in.dat", name});
    EXPECT_EQ(to_file.status, 0) << name;
    EXPECT_EQ(to_file.err, "") << name;
    EXPECT_EQ(to_file.out, "; zabsin.dat " + std::string(name) + " \n" + record("1", "5") + record("2", "10"));
    std::string command = "cd '" + dir_.string() + "' && '" ZABS_BINARY "' in.dat " + name + " | cat > piped";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(read("piped"), "; zabsin.dat " + std::string(name) + " \n" + record("1", "5") + record("2", "10"));
  }
  EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
}

TEST_F(EndToEnd, ADeviceOutputIsWrittenAndKept) {
  if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  write("in.dat", "1 3 4\n");
  ASSERT_EQ(mknod(path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  Result r = run({"in.dat", "null"});
  EXPECT_EQ(r.status, 0);
  struct stat node;
  ASSERT_EQ(lstat(path("null").c_str(), &node), 0);
  EXPECT_TRUE(S_ISCHR(node.st_mode));
}

TEST_F(EndToEnd, AFifoOutputIsWrittenAndKept) {
  write("in.dat", "1 3 4\n2 6 8\n");
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
  std::string command = "cat '" + path("fifo").string() + "' > '" + path("got").string() + "' &";
  ASSERT_EQ(std::system(command.c_str()), 0);
  Result r = run({"in.dat", "fifo"});
  EXPECT_EQ(r.status, 0);
  for (int i = 0; i < 200 && read("got").size() < 66; ++i) usleep(10000);
  EXPECT_EQ(read("got"), record("1", "5") + record("2", "10"));
  EXPECT_TRUE(fs::is_fifo(path("fifo")));
}

TEST_F(EndToEnd, WriteFailuresEndWithStatus255) {
  write("in.dat", "1 3 4\n");
  Result to_file = run({"in.dat", "/dev/full"});
  EXPECT_EQ(to_file.status, 255);
  EXPECT_EQ(to_file.err, "write error: No space left on device\n");
  Result to_stdout = run({"in.dat"}, "", "/dev/full");
  EXPECT_EQ(to_stdout.status, 255);
  EXPECT_EQ(to_stdout.err, "write error: No space left on device\n");
  Result usage = run({"?"}, "", "/dev/full");
  EXPECT_EQ(usage.status, 255);
}

TEST_F(EndToEnd, AReadErrorEndsTheConversionWithStatus1) {
  Result r = run({"/proc/self/mem", "out.dat"});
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
  Result r = run({"in.dat", "out.dat"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "; zabsin.dat out.dat \n");
  EXPECT_EQ(r.err, kOverflowReport);
  EXPECT_EQ(read("out.dat"), expected);

  Result on_stdout = run({}, "1 3 4\n2 -NAN 0\n");
  EXPECT_EQ(on_stdout.status, 3);
  EXPECT_EQ(on_stdout.out, "; zabs\n" + record("1", "5"));
  EXPECT_EQ(on_stdout.err, "Floating point error: Domain.\nAbnormal program termination\n");
}

TEST_F(EndToEnd, AnOverflowingSwitchValueStopsBeforeAnyFileIsOpened) {
  write("in.dat", "1 3 4\n");
  write("out.dat", "keep");
  Result r = run({"in.dat", "out.dat", "-a", "2e4932"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kOverflowReport);
  EXPECT_EQ(read("out.dat"), "keep");
}

TEST_F(EndToEnd, LongLinesAndBinaryBytesPassWhole) {
  std::string words(1 << 20, 'w');
  std::string input = "1 3 4 " + words + "\n;" + words + "\n" + std::string("2 6 8\0tail\n", 11);
  write("in.dat", input);
  Result r = run({"in.dat", "out.dat"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read("out.dat"), record("1", "5", words) + ";" + words + "\n" + record("2", "10"));
}

TEST_F(EndToEnd, AFiftyMegabyteLineWithoutNewline) {
  const std::size_t size = 50u << 20;
  std::string input = "1 3 4 " + std::string(size, 'w');
  write("in.dat", input);
  Result r = run({"in.dat", "out.dat"});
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
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a memory limit does not suit AddressSanitizer";
#endif
  if (std::getenv("ZABS_TEST_WRAPPER") != nullptr) GTEST_SKIP() << "a memory limit does not suit a wrapper";
  write("in.dat", "1 3 4\n2 " + std::string(96u << 20, 'x') + "\n3 3 4\n");
  std::string command = "cd '" + dir_.string() + "' && ulimit -v 65536 && '" ZABS_BINARY "' in.dat out.dat >out 2>err";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(read("err"), "read error: Cannot allocate memory\n");
  EXPECT_EQ(read("out.dat"), record("1", "5"));
}

TEST_F(EndToEnd, NulAndCtrlZInsideLines) {
  using namespace std::string_literals;
  write("in.dat", "1 3 4\0 ignored ; 9\n;note\0hidden\n\0 9 9 9\n2 6 8 x\x1ay\n3 5 12\n"s);
  Result r = run({"in.dat", "out.dat"});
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
    Result r = run({"in.dat", "out.dat"});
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

// Runs `command` with sh in the temporary directory, $Z naming the binary;
// returns its exit status, or -1 after a signal.
int EndToEndShell(const fs::path& dir, const std::string& command) {
  std::string line = "cd '" + dir.string() + "' && Z='" ZABS_BINARY "' && " + command;
  int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Standard output that is the input file would make the run read its own
// records without end: refused before anything is created or written.
TEST_F(EndToEnd, AppendingToTheInputIsRefused) {
  std::string data;
  for (int i = 0; i < 20000; ++i) data += std::to_string(i) + " 3 4\n";
  for (const char* command : {"$Z f >> f 2>err", "$Z < f >> f 2>err", "$Z f out >> f 2>err",
                              "ln -sf f g && $Z g >> f 2>err"}) {
    write("f", data);
    EXPECT_EQ(EndToEndShell(dir_, command), 1) << command;
    EXPECT_EQ(read("err"), "standard output is the input file\n") << command;
    EXPECT_EQ(read("f"), data) << command;
    EXPECT_FALSE(fs::exists(path("out"))) << command;
  }
}

// A file size limit makes the write fail, as a full disk does; the header and
// every record before the limit stay.
TEST_F(EndToEnd, AFileSizeLimitIsAWriteFailure) {
  std::string input;
  for (int i = 0; i < 10000; ++i) input += std::to_string(i) + " 3 4\n";
  write("x.dat", input);
  EXPECT_EQ(EndToEndShell(dir_, "ulimit -f 100 && $Z x.dat x.out >out 2>err"), 255);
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
  Result r = run({"/proc/self/mem"}, "", "/dev/full");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "read error: Input/output error\nwrite error: No space left on device\n");
}

// Too little memory for the buffers ends the run with a message, never an
// abort, under any limit.
TEST_F(EndToEnd, TooLittleMemoryIsAFailureNotACrash) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a memory limit does not suit AddressSanitizer";
#endif
  if (std::getenv("ZABS_TEST_WRAPPER") != nullptr) GTEST_SKIP() << "a memory limit does not suit a wrapper";
  write("small.dat", "1 3 4\n2 6 8\n");
  int failures = 0;
  for (int kib = 1000; kib <= 12000; kib += 250) {
    const std::string limit = std::to_string(kib);
    int status = EndToEndShell(dir_, "ulimit -v " + limit + " && $Z small.dat out.dat >out 2>err");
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
  write("fp.dat", "1 3 4\n2 1e200 0\n");
  write("in.dat", "1 3 4\n");
  EXPECT_EQ(EndToEndShell(dir_, "$Z fp.dat o3 >&- 2>&-"), 255);
  EXPECT_EQ(read("o3"), "");  // the header could not be written, so nothing ran
  EXPECT_EQ(EndToEndShell(dir_, "$Z in.dat o4 <&- >&- 2>&-"), 255);
  EXPECT_EQ(read("o4"), "");
  EXPECT_EQ(EndToEndShell(dir_, "$Z <&- >out 2>err"), 1);
  EXPECT_EQ(read("err"), "read error: Bad file descriptor\n");
  EXPECT_EQ(EndToEndShell(dir_, "$Z fp.dat 2>&- >out"), 3);
  EXPECT_EQ(read("out"), "; zabsfp.dat \n" + record("1", "5"));
  EXPECT_EQ(EndToEndShell(dir_, "$Z in.dat >&- 2>err"), 255);
  EXPECT_EQ(read("err"), "write error: Bad file descriptor\n");
}

// With SIGPIPE ignored, a FIFO output whose reader leaves fails the run, and
// the header on standard output is still written.
TEST_F(EndToEnd, AFifoOutputWhoseReaderLeaves) {
  std::string input;
  for (int i = 0; i < 200000; ++i) input += "1 3 4\n";
  write("big.dat", input);
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
  EXPECT_EQ(EndToEndShell(dir_, "(head -c 10 fifo >/dev/null &) && trap '' PIPE && $Z big.dat fifo >out 2>err"), 255);
  EXPECT_EQ(read("out"), "; zabsbig.dat fifo \n");
  EXPECT_EQ(read("err"), "");
}

TEST_F(EndToEnd, ABrokenPipeEndsTheRunQuietly) {
  std::string input;
  for (int i = 0; i < 200000; ++i) input += "1 3 4\n";
  write("big.dat", input);
  std::string command = "cd '" + dir_.string() + "' && '" ZABS_BINARY "' big.dat 2>err | head -1 > first";
  auto begin = std::chrono::steady_clock::now();
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(30));
  EXPECT_EQ(read("first"), "; zabsbig.dat \n");
  EXPECT_EQ(read("err"), "");

  // With SIGPIPE ignored the write fails instead: still no message.
  command = "cd '" + dir_.string() + "' && (trap '' PIPE; '" ZABS_BINARY "' big.dat 2>err; echo $? >status) | head -1 >first";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(read("first"), "; zabsbig.dat \n");
  EXPECT_EQ(read("err"), "");
  EXPECT_EQ(read("status"), "255\n");
}

}  // namespace
