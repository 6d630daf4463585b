// What the end-to-end tests need of the platform, behind one interface with
// a backend per platform (process_posix.cpp, process_windows.cpp): running
// the built binary with its standard streams redirected, a POSIX shell for
// the tests that need one, special files, and the text line end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zabs_test {

// The files that a run's standard streams come from and go to; an empty
// name leaves that stream closed.
struct Redirection {
  std::string input;
  std::string output;
  std::string error;
  bool append_output = false;  // standard output appends to its file (>>) instead of replacing it
};

// Runs `command` (the program, then its arguments, each passed as it
// stands) in folder `dir`. Returns the exit status, or -1 when a signal
// ended it. The words of ZABS_TEST_WRAPPER (such as "valgrind -q"), where
// the platform supports it, go before the command.
int run_command(const std::string& dir, const std::vector<std::string>& command, const Redirection& streams);

// True where a POSIX shell runs the shell tests.
bool has_posix_shell();

// Runs `command` with the POSIX shell in folder `dir`, $Z naming `program`.
// Returns the exit status, or -1 after a signal.
// REQUIRES: has_posix_shell().
int run_shell(const std::string& dir, const std::string& program, const std::string& command);

// Makes a FIFO; false where the platform has none.
bool make_fifo(const std::string& path);

// Makes a node of the null device; false where that is not possible (only
// root can, and only on POSIX systems).
bool make_null_device(const std::string& path);

// Makes a file of `head`, then zero bytes up to `tail_offset` that take no
// room on the disk (a hole), then `tail`; false, leaving no file, where such
// a hole cannot be made.
bool make_sparse_file(const std::string& path, const std::string& head, std::uint64_t tail_offset,
                      const std::string& tail);
// Opens a pseudo-terminal: returns the descriptor of its reading end and
// sets `name` to the terminal for a run to write to; -1 where the platform
// has none.
int open_pseudo_terminal(std::string& name);

// What arrives at a pseudo-terminal's reading end within `milliseconds`
// (its line ends as the terminal sends them, CR LF).
std::string read_pseudo_terminal(int terminal, int milliseconds);

void close_pseudo_terminal(int terminal);

// The largest peak memory of the children that have ended, in KiB; -1
// where the platform does not tell.
long peak_child_memory_kib();

// The name of the system's null device.
const char* null_device();

// The line end of text files that the program writes: "\n" or "\r\n".
const char* text_line_end();

// A new, empty temporary folder.
std::string make_temporary_directory();

}  // namespace zabs_test
