// The platform layer for POSIX systems (Linux, macOS, the BSDs).
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <thread>

#include "system.h"

namespace zabs::port {

// 32-bit systems open, stat and write files of 2 GiB and more only with
// 64-bit file offsets, which the build asks for (_FILE_OFFSET_BITS=64);
// without them such an input would also escape the same-file test.
static_assert(sizeof(off_t) == 8, "off_t must have 64 bits (_FILE_OFFSET_BITS=64)");

namespace {

int descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::regular;
  if (S_ISDIR(mode)) return FileKind::directory;
  if (S_ISCHR(mode)) return FileKind::character_device;
  if (S_ISBLK(mode)) return FileKind::block_device;
  if (S_ISFIFO(mode)) return FileKind::fifo;
  if (S_ISLNK(mode)) return FileKind::symbolic_link;
  return FileKind::other;
}

FileIdentity identity_of(const struct stat& status) {
  return {kind_of(status.st_mode), true, static_cast<std::uint64_t>(status.st_dev),
          static_cast<std::uint64_t>(status.st_ino)};
}

FileIdentity identity_of_descriptor(int fd) {
  struct stat status;
  if (fstat(fd, &status) != 0) return {};
  return identity_of(status);
}

// Standard stream `fd` as the process received it; a closed one is held by
// the null device so that no file opened later takes its number.
StandardStream standard_stream(int fd) {
  StandardStream stream;
  if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
    int held = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (held >= 0 && held != fd) {
      // Only possible if a lower descriptor was free, which the calls in
      // order 0, 1, 2 exclude; keep the number free of files all the same.
      dup2(held, fd);
      close(held);
    }
    return stream;
  }
  stream.file = File(fd);
  stream.identity = identity_of_descriptor(fd);
  stream.terminal = isatty(fd) == 1;
  return stream;
}

}  // namespace



long File::read(char* into, std::size_t capacity, int& error) {
  for (;;) {
    ssize_t got = ::read(descriptor(handle_), into, capacity);
    if (got >= 0) return static_cast<long>(got);
    if (errno != EINTR) {
      error = errno;
      return -1;
    }
  }
}

bool File::wait_for_input(int milliseconds) const {
  pollfd entry{descriptor(handle_), POLLIN, 0};
  const int ready = poll(&entry, 1, milliseconds);
  // A failed poll leaves the failure to the read.
  return ready > 0 || (ready < 0 && errno != EINTR);
}

int File::write(const char* bytes, std::size_t count) {
  while (count > 0) {
    ssize_t put = ::write(descriptor(handle_), bytes, count);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes += put;
    count -= static_cast<std::size_t>(put);
  }
  return 0;
}

int write_without_signals(File& file, const char* bytes, std::size_t count) {
  sigset_t held, before, pending_before;
  sigemptyset(&held);
  sigaddset(&held, SIGPIPE);
  sigaddset(&held, SIGXFSZ);
  if (pthread_sigmask(SIG_BLOCK, &held, &before) != 0) return file.write(bytes, count);
  sigemptyset(&pending_before);
  sigpending(&pending_before);
  const int error = file.write(bytes, count);
  if (error != 0) {
    // The failed write raised its signal on this thread, where it waits:
    // it is taken here, unless one was waiting before the write.
    for (const int raised : {SIGPIPE, SIGXFSZ}) {
      sigset_t pending, one;
      sigemptyset(&pending);
      if (sigismember(&pending_before, raised) == 1 || sigpending(&pending) != 0 ||
          sigismember(&pending, raised) != 1) {
        continue;
      }
      sigemptyset(&one);
      sigaddset(&one, raised);
#if defined(__APPLE__)
      int taken = 0;
      sigwait(&one, &taken);
#else
      const timespec now{0, 0};
      sigtimedwait(&one, nullptr, &now);
#endif
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return error;
}

bool File::is_terminal() const { return handle_ != kNone && isatty(descriptor(handle_)) == 1; }

int File::close() {
  if (handle_ == kNone) return 0;
  const int fd = descriptor(handle_);
  handle_ = kNone;
  return ::close(fd) == 0 ? 0 : errno;
}

static_assert(sizeof(pthread_t) <= sizeof(std::uintptr_t), "a thread's handle must fit");

namespace {
// ThreadSanitizer keeps about 900 KiB of each thread's state in its static
// TLS, and so in the thread's stack.
#if defined(__SANITIZE_THREAD__)
constexpr std::size_t kSanitizerTls = 1024 * 1024;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr std::size_t kSanitizerTls = 1024 * 1024;
#else
constexpr std::size_t kSanitizerTls = 0;
#endif
#else
constexpr std::size_t kSanitizerTls = 0;
#endif
}  // namespace

int Thread::start(void (*body)(void*), void* argument, std::size_t stack_bytes) {
  struct Start {
    void (*body)(void*);
    void* argument;
    static void* run(void* start) {
      const Start own = *static_cast<Start*>(start);
      delete static_cast<Start*>(start);
      own.body(own.argument);
      return nullptr;
    }
  };
  // The C library keeps the thread's static TLS in its stack: the least
  // stack it takes covers it, beyond what the thread is to have.
#ifdef PTHREAD_STACK_MIN
  stack_bytes += static_cast<std::size_t>(PTHREAD_STACK_MIN);
#endif
  stack_bytes += kSanitizerTls;
  Start* start = new (std::nothrow) Start{body, argument};
  if (start == nullptr) return ENOMEM;
  pthread_attr_t attributes;
  int error = pthread_attr_init(&attributes);
  if (error != 0) {
    delete start;
    return error;
  }
#ifdef __EMSCRIPTEN__
  (void)pthread_attr_setstacksize(&attributes, stack_bytes);
#else
  // The stack is a mapping of the thread's own, below it a page that faults
  // on an overflow, released when the thread is joined: the C library's
  // cache of thread stacks would keep it in the address space.
  const long page = sysconf(_SC_PAGESIZE);
  const std::size_t guard = page > 0 ? static_cast<std::size_t>(page) : 4096;
  stack_bytes = (stack_bytes + guard - 1) / guard * guard;
  void* mapping = mmap(nullptr, stack_bytes + guard, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) {
    error = errno;
  } else {
    stack_ = mapping;
    stack_mapping_ = stack_bytes + guard;
    mprotect(mapping, guard, PROT_NONE);
    error = pthread_attr_setstack(&attributes, static_cast<char*>(mapping) + guard, stack_bytes);
  }
#endif
  pthread_t thread;
  if (error == 0) error = pthread_create(&thread, &attributes, &Start::run, start);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    delete start;
    release_stack();
    return error;
  }
  handle_ = 0;
  std::memcpy(&handle_, &thread, sizeof thread);
  started_ = true;
  return 0;
}

void Thread::join() {
  if (!started_) return;
  pthread_t thread;
  std::memcpy(&thread, &handle_, sizeof thread);
  pthread_join(thread, nullptr);
  started_ = false;
  release_stack();
}

void Thread::release_stack() {
  if (stack_ != nullptr) munmap(stack_, stack_mapping_);
  stack_ = nullptr;
  stack_mapping_ = 0;
}

FileIdentity inspect(const char* name, bool follow_links) {
  struct stat status;
  if ((follow_links ? stat(name, &status) : lstat(name, &status)) != 0) return {};
  return identity_of(status);
}

int open_for_reading(const char* name, File& file, FileIdentity& identity, bool at_once) {
  int flags = O_RDONLY | O_NOCTTY | O_CLOEXEC;
#if defined(__linux__)
  // Linux's poll sees nothing on a FIFO so opened until a writer has come
  // and written or gone, as a read would wait for it.
  if (at_once) flags |= O_NONBLOCK;
#else
  (void)at_once;
#endif
  int fd = open(name, flags);
  if (fd < 0) return errno;
  file = File(fd);
  identity = identity_of_descriptor(fd);
  if ((flags & O_NONBLOCK) != 0) {
    // Reads wait again, after their wait for input.
    const int status = fcntl(fd, F_GETFL);
    if (status == -1 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
      const int error = errno;
      file.close();
      return error;
    }
  }
  return 0;
}

int open_for_writing(const char* name, bool create, File& file) {
  int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
  if (create) flags |= O_CREAT | O_TRUNC;
  int fd = open(name, flags, 0666);
  if (fd < 0) return errno;
  file = File(fd);
  return 0;
}

int remove_file(const char* name) { return unlink(name) == 0 ? 0 : errno; }

StandardStreams prepare_process() {
  // A write beyond the file size limit then fails with EFBIG.
  signal(SIGXFSZ, SIG_IGN);
  StandardStreams streams;
  streams.input = standard_stream(STDIN_FILENO);
  streams.output = standard_stream(STDOUT_FILENO);
  streams.error = standard_stream(STDERR_FILENO);
  return streams;
}

const char* error_text(int error) { return std::strerror(error); }

unsigned usable_processor_count() {
#if defined(__linux__)
  // The affinity mask, which taskset and cgroup cpusets limit; a mask too
  // large for cpu_set_t (over 1024 processors) falls back to the count.
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
#elif defined(__EMSCRIPTEN__)
  // A web page without cross-origin isolation cannot start threads, whatever
  // processors the browser reports.
  return 1;
#endif
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? count : 1;
}

}  // namespace zabs::port
