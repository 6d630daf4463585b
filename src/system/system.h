// The operating system as a run of zabs needs it, behind one interface with
// a backend per platform (system_posix.cpp, system_windows.cpp): the
// standard streams, named files and what kind of file a name denotes, their
// identities for the same-file tests, removal, and the process set-up.
// Errors are system error numbers of <cerrno> (a backend maps its own codes
// onto them), described by error_text. Nothing here decides a policy: which
// files are removed, refused or reused is the run driver's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_streams.h"

namespace zabs::port {

enum class FileKind : unsigned char {
  missing,  // no such file, or it could not be examined
  regular,
  directory,
  character_device,  // a terminal, the null device, a printer
  block_device,
  fifo,  // a named or unnamed pipe
  symbolic_link,
  other,
};

// What a name or an open file is, and which file it is.
struct FileIdentity {
  FileKind kind = FileKind::missing;
  bool indexed = false;      // volume and index name the file (not so for a Windows pipe or console)
  std::uint64_t volume = 0;  // device or volume serial number
  std::uint64_t index = 0;   // inode or file index
  bool index_only = false;   // the index is known, its volume not (a Windows handle that tells no more)
  std::uint64_t stamp = 0;   // Windows: a digest of the file's times and size, 0 when unknown
};

// True when both identities are indexed and denote the same file; or,
// where one's volume is unknown, when both have the same index and the
// same stamp (files on two volumes that share an index differ in it).
bool same_file(const FileIdentity& a, const FileIdentity& b);

// An open file of the platform; closed when destroyed. Reads and writes go
// straight to the system, without buffering. On a platform whose text files
// end lines in CR LF, writes turn each line feed into CR LF.
class File final : public ByteSource, public ByteSink {
 public:
  File() = default;
  explicit File(std::intptr_t handle) : handle_(handle) {}
  File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = kNone; }
  File& operator=(File&& other) noexcept;
  ~File() override;

  bool is_open() const { return handle_ != kNone; }
  // Whether the file is a terminal (a console on Windows).
  bool is_terminal() const;
  long read(char* into, std::size_t capacity, int& error) override;
  // Waits up to `milliseconds` for input: false when none came (or a signal
  // cut the wait short), true when a read would not block. Only POSIX
  // systems wait; elsewhere it is true at once.
  bool wait_for_input(int milliseconds) const;
  int write(const char* bytes, std::size_t count) override;
  // Closes the file; returns 0 or the error of the close.
  int close();

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t handle_ = kNone;
};

// file.write(bytes, count) with the signals of a failed write (SIGPIPE for
// a pipe without a reader, SIGXFSZ beyond the file size limit) kept from
// the process, whatever it makes of them: the write returns EPIPE or EFBIG.
// For the library, whose caller's signal settings are the caller's own.
int write_without_signals(File& file, const char* bytes, std::size_t count);

// A thread of the process with a stack of its own size: a thread's default
// stack (often 8 MiB) is reserved in the address space, which a limit on it
// (ulimit -v) then lacks for data.
class Thread final {
 public:
  Thread() = default;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // REQUIRES: joined, or never started.
  ~Thread() = default;

  // Starts `body(argument)` on a new thread with a stack of at least
  // `stack_bytes` (the system's least, where it asks for more). Returns 0,
  // or the error for which no thread started.
  // REQUIRES: not started, or joined since.
  int start(void (*body)(void*), void* argument, std::size_t stack_bytes);
  // Waits for the started thread to end.
  void join();
  bool started() const { return started_; }

 private:
  void release_stack();

  std::uintptr_t handle_ = 0;
  bool started_ = false;
  void* stack_ = nullptr;  // the stack's mapping, where the backend maps it itself
  std::size_t stack_mapping_ = 0;
};

// The identity of the file that `name` denotes; when `follow_links` is
// false, a symbolic link is reported as such rather than as its target.
FileIdentity inspect(const char* name, bool follow_links);

// Opens `name` for reading. Returns 0 or the error. With `at_once`, a FIFO
// that has no writer is opened without waiting for one where the system
// allows it (Linux): its reads must then each follow a wait_for_input that
// returned true, which it does only once a writer has written or gone.
int open_for_reading(const char* name, File& file, FileIdentity& identity, bool at_once = false);

// Opens `name` for writing, following links. With `create`, a missing file
// is created and a regular one truncated; without it (for a device or FIFO)
// the file is opened as it is. Returns 0 or the error.
int open_for_writing(const char* name, bool create, File& file);

// Removes the file `name` (never a directory). Returns 0 or the error.
int remove_file(const char* name);

// A standard stream of the process, as it received it.
struct StandardStream {
  File file;  // not open when the process received the stream closed
  FileIdentity identity;
  bool terminal = false;
};

struct StandardStreams {
  StandardStream input;
  StandardStream output;
  StandardStream error;
};

// Prepares the process at start: a write beyond a file size limit fails
// with EFBIG instead of ending the process; each standard stream that the
// process received closed is held by the null device, so that no file the
// run opens takes its place, and is reported as closed. Returns the
// standard streams.
StandardStreams prepare_process();

// The system's text for an error number.
const char* error_text(int error);

// The number of processors that this process may run on (its affinity mask,
// where the system has one), at least 1.
unsigned usable_processor_count();

}  // namespace zabs::port
