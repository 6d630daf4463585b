// The C interface under a hostile caller and a hostile system, as the
// program's fault tests try the program: readers that misbehave, writes
// that fail, callbacks that call into their own stream, memory and file
// size limits, a pipe without a reader. Each case runs in a child process
// of its own and prints its verdict, so that a crash, a signal or a hang is
// that case's failure and leaves the others standing.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "conversion.h"
#include "support/temporary_folder.h"
#include "zabs/zabs.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

using zabs::RunSettings;

// Runs `body` in a child process: its verdict, or how the child ended
// when it did not end well.
std::string in_child(const std::function<std::string()>& body) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return "no pipe";
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return "no child";
  if (child == 0) {
    close(pipe_ends[0]);
    alarm(120);  // a hang ends as SIGALRM
    const std::string verdict = body();
    for (std::size_t at = 0; at < verdict.size();) {
      const ssize_t put = write(pipe_ends[1], verdict.data() + at, verdict.size() - at);
      if (put <= 0) break;
      at += static_cast<std::size_t>(put);
    }
    _exit(0);
  }
  close(pipe_ends[1]);
  std::string verdict;
  char block[4096];
  for (ssize_t got; (got = read(pipe_ends[0], block, sizeof block)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    verdict.append(block, static_cast<std::size_t>(got));
  }
  close(pipe_ends[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
  if (WIFSIGNALED(status)) return verdict + "killed by signal " + std::to_string(WTERMSIG(status));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return verdict + "exit " + std::to_string(WEXITSTATUS(status));
  return verdict;
}

// "status: message" of a conversion's end.
std::string ending(zabs_status status, const zabs_failure& failure) {
  char text[512];
  zabs_failure_message(&failure, text, sizeof text);
  return std::to_string(static_cast<int>(status)) + ": " + text;
}

std::string error_line(const char* what, int error) { return std::string(what) + ": " + std::strerror(error) + "\n"; }

zabs_settings on_threads(unsigned threads) {
  zabs_settings settings = ZABS_SETTINGS_INIT;
  settings.threads = threads;
  return settings;
}

int append_output(void* context, const char* bytes, size_t size) {
  static_cast<std::string*>(context)->append(bytes, size);
  return 0;
}

int no_room(void*, const char*, size_t) { return ENOSPC; }

int ignore_record(void*, const zabs_record*) { return 0; }

// Lines of data, in all `size` bytes or more.
std::string data_lines(std::size_t size) {
  std::string input;
  for (int i = 0; input.size() < size; ++i) input += std::to_string(i % 1000) + " 3 4 t\n";
  return input;
}

// A reader that hands out `data` in pieces of at most `piece` bytes, then
// ends its input with `last`: a count (with an error number for -1) or
// kOverstated, a count beyond its capacity.
struct Script {
  std::string data;
  std::size_t piece;
  long last;
  int last_error = 0;
  std::size_t at = 0;
};
constexpr long kOverstated = -1000;

long scripted_read(void* context, char* buffer, size_t capacity, int* error) {
  auto& self = *static_cast<Script*>(context);
  if (self.at < self.data.size()) {
    const std::size_t count = std::min({capacity, self.piece, self.data.size() - self.at});
    std::memcpy(buffer, self.data.data() + self.at, count);
    self.at += count;
    return static_cast<long>(count);
  }
  if (self.last == kOverstated) return static_cast<long>(capacity + 4096);
  *error = self.last_error;
  return self.last;
}

struct ReaderCase {
  const char* name;
  std::size_t data_size;  // 0: two lines; 1: none
  std::size_t piece;
  long last;
  int last_error;
  unsigned threads;
  bool records;
  std::string expected;
};

TEST(LibraryFaults, MisbehavingReaders) {
  const std::string eio = "2: " + error_line("read error", EIO);
  const std::string invalid = "9: invalid argument\n";
  const ReaderCase cases[] = {
      {"-1 with no error, one thread", 0, 7, -1, 0, 1, false, eio},
      {"-1 with no error, threads", 3 << 20, 1 << 20, -1, 0, 4, false, eio},
      {"-1 with no error, threads, within the read-ahead", 1 << 18, 1 << 16, -1, 0, 4, false, eio},
      {"-1 with no error, threads, at the first read", 1, 1, -1, 0, 4, false, eio},
      {"-1 with no error, records", 0, 7, -1, 0, 1, true, eio},
      {"-1 with EIO, threads", 3 << 20, 1 << 20, -1, EIO, 4, false, eio},
      {"beyond the capacity, one thread", 0, 7, kOverstated, 0, 1, false, invalid},
      {"beyond the capacity, threads", 3 << 20, 1 << 20, kOverstated, 0, 4, false, invalid},
      {"beyond the capacity, records", 0, 7, kOverstated, 0, 1, true, invalid},
      {"below -1, one thread", 0, 7, -7, 0, 1, false, invalid},
      {"below -1, threads", 3 << 20, 1 << 20, -7, 0, 4, false, invalid},
      {"below -1, records", 0, 7, -7, 0, 1, true, invalid},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string verdict = in_child([&] {
      Script script{c.data_size == 0 ? "1 3 4\n2 3 4\n" : c.data_size == 1 ? "" : data_lines(c.data_size), c.piece,
                    c.last, c.last_error};
      std::string output;
      const zabs_handler handler{&append_output, c.records ? &ignore_record : nullptr, &output, 0};
      const zabs_settings settings = on_threads(c.threads);
      zabs_failure failure{};
      const zabs_status status = zabs_convert_reader(&scripted_read, &script, &settings, &handler, &failure);
      // All the lines before the failing read are handed out, whole.
      const std::string expected = zabs::convert_text(script.data, RunSettings{}).output;
      return ending(status, failure) + (output == expected ? "" : "output differs\n");
    });
    EXPECT_EQ(verdict, c.expected);
  }
}

// A write callback that fails once the output ends: after a stop or a
// failed read, the program reports the failed write after the failure.
TEST(LibraryFaults, AWriteFailingAfterTheFailureIsReportedAfterIt) {
  const std::string stop = "1: Floating point error: Domain.\nAbnormal program termination\n";
  EXPECT_EQ(in_child([] {
              const std::string input = "1 3 4\n2 -NAN 0\n";
              const zabs_settings settings = ZABS_SETTINGS_INIT;
              const zabs_handler handler{&no_room, nullptr, nullptr, 0};
              zabs_failure failure{};
              return ending(zabs_convert(input.data(), input.size(), &settings, &handler, &failure), failure);
            }),
            stop + error_line("write error", ENOSPC));
  EXPECT_EQ(in_child([] {
              Script script{"1 3 4\n", 7, -1, EIO};
              const zabs_settings settings = ZABS_SETTINGS_INIT;
              const zabs_handler handler{&no_room, nullptr, nullptr, 0};
              zabs_failure failure{};
              return ending(zabs_convert_reader(&scripted_read, &script, &settings, &handler, &failure), failure);
            }),
            "2: " + error_line("read error", EIO) + error_line("write error", ENOSPC));
}

// The callbacks of a stream that call into it.
struct Reentry {
  zabs_stream* stream = nullptr;
  bool finish = false;
  zabs_status inner = ZABS_OK;
  int calls = 0;
  std::string output;
};

void call_back_in(Reentry& self) {
  if (self.calls++ > 0) return;
  self.inner = self.finish ? zabs_stream_finish(self.stream, nullptr) : zabs_stream_feed(self.stream, "9 9 9\n", 6, nullptr);
}

int record_reentering(void* context, const zabs_record*) {
  call_back_in(*static_cast<Reentry*>(context));
  return 0;
}

int write_reentering(void* context, const char* bytes, size_t size) {
  auto& self = *static_cast<Reentry*>(context);
  self.output.append(bytes, size);
  call_back_in(self);
  return 0;
}

TEST(LibraryFaults, CallbacksThatCallTheirStream) {
  struct Case {
    const char* name;
    bool record, finish;
  } cases[] = {
      {"a record callback feeds", true, false},
      {"a record callback finishes", true, true},
      {"a write callback feeds", false, false},
      {"a write callback finishes", false, true},
  };
  const std::string input = "1 3 4\n2 6 8\n3 3 4";
  const std::string expected = zabs::convert_text(input, RunSettings{}).output;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string verdict = in_child([&] {
      Reentry self;
      self.finish = c.finish;
      const zabs_settings settings = ZABS_SETTINGS_INIT;
      const zabs_handler handler{&write_reentering, c.record ? &record_reentering : nullptr, &self, 1};
      self.stream = zabs_stream_new(&settings, &handler);
      zabs_failure failure{};
      zabs_status status = zabs_stream_feed(self.stream, input.data(), input.size(), &failure);
      if (status == ZABS_OK) status = zabs_stream_finish(self.stream, &failure);
      zabs_stream_free(self.stream);
      return "inner " + std::to_string(static_cast<int>(self.inner)) + ", outer " + ending(status, failure) +
             (self.output == expected ? "" : "output differs\n");
    });
    EXPECT_EQ(verdict, "inner 9, outer 0: ");
  }
}

// The process's address space now, from /proc (Linux); 0 when unknown.
std::size_t address_space_in_use() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  if (!(statm >> pages)) return 0;
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

bool limit_address_space(std::size_t bytes) {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0) return false;
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

void lift_address_space_limit() {
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_AS, &limit);
}

// "1 3 4" and then half a GiB of NULs in one piece (mapped, so that it
// takes no memory), converted with 64 MiB more address space than it.
TEST(LibraryFaults, MemoryDoesNotGrowWithWhatFollowsANul) {
  if (kSanitized) GTEST_SKIP() << "a memory limit does not suit a sanitizer";
  if (address_space_in_use() == 0) GTEST_SKIP() << "needs /proc/self/statm";
  struct Case {
    const char* name;
    bool stream;
  } cases[] = {{"a stream fed one piece", true}, {"a buffer with a record callback", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string verdict = in_child([&]() -> std::string {
      constexpr std::size_t kSize = std::size_t{512} << 20;
      void* mapped = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (mapped == MAP_FAILED) return "no mapping";
      char* input = static_cast<char*>(mapped);
      std::memcpy(input, "1 3 4", 5);
      std::string output;
      const zabs_settings settings = ZABS_SETTINGS_INIT;
      const zabs_handler handler{&append_output, c.stream ? nullptr : &ignore_record, &output, 0};
      if (!limit_address_space(address_space_in_use() + (std::size_t{64} << 20))) return "no limit";
      zabs_failure failure{};
      zabs_status status;
      if (c.stream) {
        zabs_stream* stream = zabs_stream_new(&settings, &handler);
        if (stream == nullptr) return "no stream";
        status = zabs_stream_feed(stream, input, kSize, &failure);
        if (status == ZABS_OK) status = zabs_stream_finish(stream, &failure);
        zabs_stream_free(stream);
      } else {
        status = zabs_convert(input, kSize, &settings, &handler, &failure);
      }
      return ending(status, failure) + output;
    });
    EXPECT_EQ(verdict, "0: " + zabs::convert_text("1 3 4", RunSettings{}).output);
  }
}

// zabs_convert_to_buffer under every address-space limit from too little
// to enough: whatever the shortage, a short output says so (an
// out-of-memory status, or ENOMEM as the stop's later write error).
TEST(LibraryFaults, ABufferThatCannotGrowSaysItsOutputIsShort) {
  if (kSanitized) GTEST_SKIP() << "a memory limit does not suit a sanitizer";
  if (address_space_in_use() == 0) GTEST_SKIP() << "needs /proc/self/statm";
  const std::string verdict = in_child([]() -> std::string {
    // Records of one size leave in blocks of one size, and the buffer
    // doubles: with 32 blocks and half of one after them, the last half,
    // written after the stop, is what needs it to grow.
    const std::string record = zabs::convert_text("7\n", RunSettings{}).output;
    std::size_t block = 0;
    {
      std::string probe = "7";
      for (int i = 0; i < 100000; ++i) probe += "\n7";
      const zabs_handler first_write{[](void* context, const char*, size_t size) {
                                       auto& seen = *static_cast<std::size_t*>(context);
                                       if (seen == 0) seen = size;
                                       return 0;
                                     },
                                     nullptr, &block, 0};
      const zabs_settings one = on_threads(1);
      zabs_convert(probe.data(), probe.size(), &one, &first_write, nullptr);
    }
    const std::size_t per_block = block / record.size();
    std::string input;
    for (std::size_t i = 0; i < 32 * per_block + per_block / 2; ++i) input += "7\n";
    input += "2 -NAN 0\n";
    const std::string expected = zabs::convert_text(input, RunSettings{}).output;
    const zabs_settings settings = on_threads(1);
    const std::size_t base = address_space_in_use();
    bool short_after_stop = false;
    for (std::size_t more = 0; more < std::size_t{16} << 20; more += std::size_t{256} << 10) {
      char* output = nullptr;
      size_t size = 0;
      zabs_failure failure{};
      if (!limit_address_space(base + more)) return "no limit";
      const zabs_status status = zabs_convert_to_buffer(input.data(), input.size(), &settings, &output, &size, &failure);
      lift_address_space_limit();
      const std::string got = output != nullptr ? std::string(output, size) : std::string();
      zabs_free(output);
      const bool whole = got == expected, prefix = expected.compare(0, got.size(), got) == 0;
      // A shortage may also come first as the input's (a line too long for
      // memory: a read error).
      const bool sound = status == ZABS_OUT_OF_MEMORY || status == ZABS_READ_ERROR ? prefix
                         : status == ZABS_FLOATING_POINT_STOP
                             ? (failure.later_write_error == 0 ? whole : prefix && failure.later_write_error == ENOMEM)
                             : false;
      if (!sound) return "at " + std::to_string(more >> 10) + " KiB more: " + ending(status, failure) +
                         std::to_string(got.size()) + " of " + std::to_string(expected.size()) + " bytes\n";
      short_after_stop = short_after_stop || (status == ZABS_FLOATING_POINT_STOP && !whole);
    }
    return short_after_stop ? "sound" : "sound, but no limit left the stop's output short";
  });
  EXPECT_EQ(verdict, "sound");
}

class LibraryFileFaults : public zabs_test::TemporaryFolder {};

bool sigpipe_pending() {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  return sigismember(&pending, SIGPIPE) == 1;
}

// The library's writes to a FIFO whose reader has gone, with the caller's
// SIGPIPE at its default (the process would end) or blocked with one
// pending already (it stays the caller's).
TEST_F(LibraryFileFaults, AFifoWithoutAReaderIsAWriteError) {
  const std::string in = path("in.dat"), fifo = path("fifo");
  write("in.dat", data_lines(std::size_t{2} << 20));
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (bool caller_pending : {false, true}) {
    SCOPED_TRACE(caller_pending ? "a SIGPIPE pending already" : "SIGPIPE at its default");
    const std::string verdict = in_child([&] {
      signal(SIGPIPE, SIG_DFL);
      if (caller_pending) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        raise(SIGPIPE);
      }
      std::thread reader([&] { close(open(fifo.c_str(), O_RDONLY)); });
      const zabs_settings settings = ZABS_SETTINGS_INIT;
      zabs_failure failure{};
      const zabs_status status = zabs_convert_file(in.c_str(), fifo.c_str(), &settings, &failure);
      reader.join();
      return ending(status, failure) + (sigpipe_pending() ? "pending" : "none pending");
    });
    EXPECT_EQ(verdict, "3: " + error_line("write error", EPIPE) + (caller_pending ? "pending" : "none pending"));
  }
}

TEST_F(LibraryFileFaults, TheFileSizeLimitIsAWriteError) {
  const std::string in = path("in.dat"), out = path("out.dat");
  write("in.dat", data_lines(std::size_t{1} << 20));
  const std::string verdict = in_child([&] {
    signal(SIGXFSZ, SIG_DFL);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 64 * 1024;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
    const zabs_settings settings = ZABS_SETTINGS_INIT;
    zabs_failure failure{};
    return ending(zabs_convert_file(in.c_str(), out.c_str(), &settings, &failure), failure);
  });
  EXPECT_EQ(verdict, "3: " + error_line("write error", EFBIG));
}

}  // namespace

#endif  // !defined(_WIN32)
