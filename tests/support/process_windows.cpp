/*
 * Gives the tests the same helpers through the Windows API. run_command joins the quoted words
 * into one command line, opens a handle for each standard stream, starts the process with them and
 * waits for its exit status. Names pass through widen, from the ANSI code page to UTF-16, before
 * they reach the wide-character calls. Helpers for shells, FIFOs, device nodes, pseudo-terminals
 * and child memory only return the value that means "not available".
 */
#include <windows.h>
#include <winioctl.h>

#include <random>
#include <string>

#include "support/process.h"

namespace zabs_test {

namespace {

// The length of -1 makes both calls count the terminating null: "abc" measures 4, the string gets
// 3 characters, and the second call's null lands on the string's own terminator. A failed
// measurement gives an empty string.
std::wstring widen(const std::string& text) {
  const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length - 1 : 0), L'\0');
  if (length > 1) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
  return wide;
}

// One argument quoted as the C runtime's parser splits a command line: in
// quotes, backslashes doubled before a quote and before the closing quote.
std::wstring quoted(const std::wstring& argument) {
  // An empty argument must still get quotes, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring result = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the next character shows their meaning. One backslash before
    // a quote becomes three, two for itself and one to escape the quote; before other characters
    // the count stays as it is.
    result.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    result += c;
  }
  // The closing quote follows, so a final backslash is doubled: `my dir\` ends in two backslashes
  // and the quote still closes the argument.
  result.append(2 * backslashes, L'\\');
  return result + L"\"";
}

// An inheritable handle on `path` (CreateFile semantics from `creation`),
// or the null device's for an empty path: a closed standard handle cannot
// be given to a child.
HANDLE open_inheritable(const std::string& path, DWORD access, DWORD creation) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  std::wstring name = path.empty() ? L"NUL" : widen(path);
  // Sharing for reading, writing and deletion lets other handles to the same file be opened while
  // the child runs.
  return CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                     path.empty() ? OPEN_EXISTING : creation, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int run_command(const std::string& dir, const std::vector<std::string>& command, const Redirection& streams) {
  std::wstring line;
  for (const std::string& word : command) line += (line.empty() ? L"" : L" ") + quoted(widen(word));
  HANDLE input = open_inheritable(streams.input, GENERIC_READ, OPEN_EXISTING);
  // Appending: writes go to the end, as the data that FILE_APPEND_DATA alone allows.
  HANDLE output = streams.append_output
                      ? open_inheritable(streams.output, FILE_APPEND_DATA | SYNCHRONIZE | FILE_READ_ATTRIBUTES, OPEN_ALWAYS)
                      : open_inheritable(streams.output, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE error = open_inheritable(streams.error, GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = error;
  PROCESS_INFORMATION process{};
  // This folder applies to the child only; relative stream names were already resolved against the
  // current folder of this process.
  std::wstring directory = widen(dir);
  // Stays 121 when the process cannot be started.
  DWORD status = 121;
  // CreateProcessW may write into the command line, so it gets the string's own buffer. Handle
  // inheritance must be on (TRUE) for the child to receive the three stream handles.
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, directory.c_str(), &startup,
                     &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  for (HANDLE handle : {input, output, error}) {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  // Keeps the low 8 bits, as a POSIX wait status does: an exit with -1 gives 255.
  return static_cast<int>(status & 0xFF);
}

bool has_posix_shell() { return false; }

int run_shell(const std::string&, const std::string&, const std::string&) { return -1; }

bool make_fifo(const std::string&) { return false; }

namespace {

// An offset beyond the end is allowed; the write then extends the file and leaves a gap before it.
bool write_at(HANDLE file, const std::string& bytes, std::uint64_t offset) {
  LARGE_INTEGER place;
  place.QuadPart = static_cast<LONGLONG>(offset);
  DWORD written = 0;
  return SetFilePointerEx(file, place, nullptr, FILE_BEGIN) &&
         WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

}  // namespace

bool make_sparse_file(const std::string& path, const std::string& head, std::uint64_t tail_offset,
                      const std::string& tail) {
  const std::wstring name = widen(path);
  HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD returned = 0;
  // The file is marked sparse before the tail is written, so that the gap takes no disk space.
  bool made = DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr) &&
              write_at(file, head, 0) && write_at(file, tail, tail_offset);
  // CloseHandle stands first so that it runs even after a failure. The file was opened without
  // sharing, so the handle must be gone before DeleteFileW can remove it.
  made = CloseHandle(file) && made;
  // The room that the file takes on the disk: far less than it holds.
  DWORD high = 0;
  const DWORD low = made ? GetCompressedFileSizeW(name.c_str(), &high) : INVALID_FILE_SIZE;
  // INVALID_FILE_SIZE can also be a valid low half of a size, so only GetLastError tells a failure
  // from it.
  made = made && !(low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) &&
         ((static_cast<std::uint64_t>(high) << 32) | low) < tail_offset / 2;
  if (!made) DeleteFileW(name.c_str());
  return made;
}

bool make_null_device(const std::string&) { return false; }

int open_pseudo_terminal(std::string&) { return -1; }

std::string read_pseudo_terminal(int, int) { return ""; }

void close_pseudo_terminal(int) {}

long peak_child_memory_kib() { return -1; }

const char* null_device() { return "NUL"; }

const char* text_line_end() { return "\r\n"; }

std::string make_temporary_directory() {
  wchar_t base[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, base);
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // GetTempPathW ends its path with a backslash, so the name follows directly.
    std::wstring name = std::wstring(base, length) + L"zabs-test-" + std::to_wstring(random());
    // Fails when the name exists, so success means a new, empty folder; otherwise another random
    // number is tried.
    if (CreateDirectoryW(name.c_str(), nullptr)) {
      const int size = WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, nullptr, 0, nullptr, nullptr);
      std::string narrow(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
      WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, narrow.data(), size, nullptr, nullptr);
      return narrow;
    }
  }
  return "";
}

}  // namespace zabs_test
