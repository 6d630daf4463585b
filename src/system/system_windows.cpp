// The platform layer for Windows (Win32). Text files end lines in CR LF
// there, so every write turns a line feed into CR LF; reading is raw, and
// the text streams drop carriage returns and stop at Ctrl-Z themselves.
// Names arrive in the ANSI code page, as the process receives its
// arguments, and are widened for the wide-character file functions.
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "array.h"
#include "system.h"

namespace zabs::port {

namespace {

HANDLE native(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The <cerrno> number for a Win32 error, so that messages read the same on
// every platform.
int error_number(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILE_TOO_LARGE: return EFBIG;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_DIRECTORY: return EISDIR;
    case ERROR_INVALID_PARAMETER: return EINVAL;
    default: return EIO;
  }
}

int last_error() { return error_number(GetLastError()); }

// `name` in UTF-16, from the ANSI code page; null when it cannot be had.
Array<wchar_t> wide_name(const char* name) {
  const int length = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
  if (length <= 0) return nullptr;
  Array<wchar_t> wide = allocate_array<wchar_t>(static_cast<std::size_t>(length));
  if (wide != nullptr && MultiByteToWideChar(CP_ACP, 0, name, -1, wide.get(), length) != length) return nullptr;
  return wide;
}

FileKind kind_of(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? FileKind::symbolic_link
         : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? FileKind::directory
                                                          : FileKind::regular;
}

// A digest of a file's creation, write and change times, size and links
// (never 0): what tells apart two files that share an index on different
// volumes.
std::uint64_t stamp_of(const FILE_BASIC_INFO& basic, const FILE_STANDARD_INFO& standard) {
  std::uint64_t stamp = 0xcbf29ce484222325u;
  for (const std::uint64_t part :
       {static_cast<std::uint64_t>(basic.CreationTime.QuadPart), static_cast<std::uint64_t>(basic.LastWriteTime.QuadPart),
        static_cast<std::uint64_t>(basic.ChangeTime.QuadPart), static_cast<std::uint64_t>(standard.EndOfFile.QuadPart),
        static_cast<std::uint64_t>(standard.NumberOfLinks)}) {
    stamp = (stamp ^ part) * 0x100000001b3u;
    stamp ^= stamp >> 29;
  }
  return stamp | 1;
}

FileIdentity identity_of_handle(HANDLE handle) {
  FileIdentity identity;
  switch (GetFileType(handle)) {
    case FILE_TYPE_CHAR: identity.kind = FileKind::character_device; return identity;
    case FILE_TYPE_PIPE: identity.kind = FileKind::fifo; return identity;
    case FILE_TYPE_DISK: break;
    default: identity.kind = FileKind::other; return identity;
  }
  FILE_BASIC_INFO basic;
  FILE_STANDARD_INFO standard;
  if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) &&
      GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)) {
    identity.stamp = stamp_of(basic, standard);
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileInformationByHandle(handle, &information)) {
    identity.kind = kind_of(information.dwFileAttributes);
    identity.indexed = true;
    identity.volume = information.dwVolumeSerialNumber;
    identity.index = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return identity;
  }
  // A handle that the system cannot describe so (wine's for a standard
  // stream that a Unix shell redirected) may still give its file's ID, if
  // not always its volume.
  FILE_ID_INFO id;
  if (identity.stamp == 0 || !GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
    identity.kind = FileKind::other;
    return identity;
  }
  identity.kind = kind_of(basic.FileAttributes);
  std::memcpy(&identity.index, id.FileId.Identifier, sizeof identity.index);  // the file index, as above
  identity.volume = id.VolumeSerialNumber;
  identity.indexed = id.VolumeSerialNumber != 0;
  identity.index_only = !identity.indexed;
  return identity;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Writes every byte, as it stands.
int write_all(HANDLE handle, const char* bytes, std::size_t count) {
  while (count > 0) {
    const DWORD part = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
    DWORD written = 0;
    if (!WriteFile(handle, bytes, part, &written, nullptr)) return last_error();
    bytes += written;
    count -= written;
  }
  return 0;
}

StandardStream standard_stream(DWORD which) {
  StandardStream stream;
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return stream;
  // The process does not own its standard handles' numbers, but closing them
  // at the end of the run does no harm.
  stream.file = File(reinterpret_cast<std::intptr_t>(handle));
  stream.identity = identity_of_handle(handle);
  DWORD mode = 0;
  stream.terminal = stream.identity.kind == FileKind::character_device && GetConsoleMode(handle, &mode);
  return stream;
}

}  // namespace

int Thread::start(void (*body)(void*), void* argument, std::size_t stack_bytes) {
  struct Start {
    void (*body)(void*);
    void* argument;
    static DWORD WINAPI run(void* start) {
      const Start own = *static_cast<Start*>(start);
      delete static_cast<Start*>(start);
      own.body(own.argument);
      return 0;
    }
  };
  Start* start = new (std::nothrow) Start{body, argument};
  if (start == nullptr) return ENOMEM;
  // The size reserved, not only committed at start.
  HANDLE thread = CreateThread(nullptr, stack_bytes, &Start::run, start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) {
    const int error = last_error();
    delete start;
    return error;
  }
  handle_ = reinterpret_cast<std::uintptr_t>(thread);
  started_ = true;
  return 0;
}

void Thread::join() {
  if (!started_) return;
  HANDLE thread = reinterpret_cast<HANDLE>(handle_);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  started_ = false;
}

void Thread::release_stack() {}

long File::read(char* into, std::size_t capacity, int& error) {
  const DWORD part = capacity > 0x40000000 ? 0x40000000 : static_cast<DWORD>(capacity);
  DWORD got = 0;
  if (ReadFile(native(handle_), into, part, &got, nullptr)) return static_cast<long>(got);
  const DWORD reason = GetLastError();
  // A pipe whose writer has gone, or a file at its end, is the end of the data.
  if (reason == ERROR_BROKEN_PIPE || reason == ERROR_HANDLE_EOF) return 0;
  error = error_number(reason);
  return -1;
}

bool File::wait_for_input(int) const { return true; }

int File::write(const char* bytes, std::size_t count) {
  // Each line feed leaves as CR LF; runs without one leave as they stand.
  const char* const end = bytes + count;
  while (bytes < end) {
    const auto* line_feed = static_cast<const char*>(std::memchr(bytes, '\n', static_cast<std::size_t>(end - bytes)));
    const char* run_end = line_feed != nullptr ? line_feed : end;
    if (int error = write_all(native(handle_), bytes, static_cast<std::size_t>(run_end - bytes))) return error;
    if (line_feed == nullptr) break;
    if (int error = write_all(native(handle_), "\r\n", 2)) return error;
    bytes = line_feed + 1;
  }
  return 0;
}

// No signal comes of a failed write here.
int write_without_signals(File& file, const char* bytes, std::size_t count) { return file.write(bytes, count); }

bool File::is_terminal() const {
  DWORD mode = 0;
  return handle_ != kNone && GetFileType(native(handle_)) == FILE_TYPE_CHAR && GetConsoleMode(native(handle_), &mode);
}

int File::close() {
  if (handle_ == kNone) return 0;
  HANDLE handle = native(handle_);
  handle_ = kNone;
  return CloseHandle(handle) ? 0 : last_error();
}

FileIdentity inspect(const char* name, bool follow_links) {
  Array<wchar_t> wide = wide_name(name);
  if (wide == nullptr) return {};
  // No access rights: only the file's identity is asked for. Directories need
  // the backup flag to be opened at all.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (!follow_links) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE handle = CreateFileW(wide.get(), 0, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  FileIdentity identity = identity_of_handle(handle);
  CloseHandle(handle);
  return identity;
}

int open_for_reading(const char* name, File& file, FileIdentity& identity, bool) {
  Array<wchar_t> wide = wide_name(name);
  if (wide == nullptr) return ENOENT;
  HANDLE handle = CreateFileW(wide.get(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error();
  file = File(reinterpret_cast<std::intptr_t>(handle));
  identity = identity_of_handle(handle);
  return 0;
}

int open_for_writing(const char* name, bool create, File& file) {
  Array<wchar_t> wide = wide_name(name);
  if (wide == nullptr) return ENOENT;
  HANDLE handle = CreateFileW(wide.get(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              create ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error();
  file = File(reinterpret_cast<std::intptr_t>(handle));
  return 0;
}

int remove_file(const char* name) {
  Array<wchar_t> wide = wide_name(name);
  if (wide == nullptr) return ENOENT;
  return DeleteFileW(wide.get()) ? 0 : last_error();
}

StandardStreams prepare_process() {
  // A missing drive or disk is a failed open, not a dialog box.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  StandardStreams streams;
  streams.input = standard_stream(STD_INPUT_HANDLE);
  streams.output = standard_stream(STD_OUTPUT_HANDLE);
  streams.error = standard_stream(STD_ERROR_HANDLE);
  return streams;
}

const char* error_text(int error) {
  // The texts of the errors that the mapping above gives, as on POSIX
  // systems, so that messages match on every platform.
  switch (error) {
    case ENOENT: return "No such file or directory";
    case EACCES: return "Permission denied";
    case ENOSPC: return "No space left on device";
    case EFBIG: return "File too large";
    case EPIPE: return "Broken pipe";
    case EBADF: return "Bad file descriptor";
    case ENOMEM: return "Cannot allocate memory";
    case EISDIR: return "Is a directory";
    case EINVAL: return "Invalid argument";
    case EIO: return "Input/output error";
    default: return std::strerror(error);
  }
}

unsigned usable_processor_count() {
  // The affinity mask, which "start /affinity" limits; it covers the
  // processor group that the process runs in (at most 64 processors).
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    unsigned count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? count : 1;
}

}  // namespace zabs::port
