/*
 * Starts programs and shell commands as child processes and makes special files for the tests,
 * through POSIX calls. run_command forks, moves the child into the folder, puts files on its
 * descriptors 0 to 2 and executes the words while the parent waits. It and run_shell both turn the
 * wait status into their result through status_of. The file and terminal helpers tell failure by
 * their return value.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "support/process.h"

namespace zabs_test {

namespace {

// Opens `path` onto descriptor `fd`, or closes `fd` for an empty path.
bool redirect(int fd, const std::string& path, int flags) {
  if (path.empty()) {
    close(fd);
    return true;
  }
  int opened = open(path.c_str(), flags, 0644);
  if (opened < 0) return false;
  // open gives the lowest free descriptor, which is `fd` itself if that was closed before; closing
  // it then would undo the redirection.
  if (opened != fd) {
    if (dup2(opened, fd) < 0) return false;
    close(opened);
  }
  return true;
}

int status_of(int wait_status) { return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1; }

}  // namespace

int run_command(const std::string& dir, const std::vector<std::string>& command, const Redirection& streams) {
  std::vector<std::string> words;
  if (const char* wrapper = std::getenv("ZABS_TEST_WRAPPER")) {
    std::istringstream split(wrapper);
    // Split at white space only, so "valgrind -q" gives two words and quotes have no special
    // meaning.
    for (std::string word; split >> word;) words.push_back(word);
  }
  words.insert(words.end(), command.begin(), command.end());
  pid_t child = fork();
  if (child == 0) {
    // The folder is entered first, so relative stream names are resolved in it. Statuses 120, 121
    // and 122 tell a failed chdir, redirection and execvp; _exit keeps the child from flushing
    // stdio buffers copied from the parent.
    if (chdir(dir.c_str()) != 0) _exit(120);
    if (!redirect(0, streams.input, O_RDONLY) || !redirect(1, streams.output, O_WRONLY | O_CREAT | (streams.append_output ? O_APPEND : O_TRUNC)) ||
        !redirect(2, streams.error, O_WRONLY | O_CREAT | O_TRUNC)) {
      _exit(121);
    }
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(122);
  }
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  return status_of(wait_status);
}

bool has_posix_shell() { return true; }

int run_shell(const std::string& dir, const std::string& program, const std::string& command) {
  std::string line = "cd '" + dir + "' && Z='" + program + "' && " + command;
  return status_of(std::system(line.c_str()));
}

bool make_fifo(const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; }

// The build gives every POSIX system 64-bit file offsets, as the program
// needs them to read files beyond 2 GiB on 32-bit systems.
static_assert(sizeof(off_t) == 8, "off_t must have 64 bits (_FILE_OFFSET_BITS=64)");

namespace {

bool write_at(int fd, const std::string& bytes, off_t offset) {
  return pwrite(fd, bytes.data(), bytes.size(), offset) == static_cast<ssize_t>(bytes.size());
}

}  // namespace

// Writing the tail past the end leaves the hole. With a tail at 1 MiB, the file must occupy less
// than 512 KiB to count as sparse.
bool make_sparse_file(const std::string& path, const std::string& head, std::uint64_t tail_offset,
                      const std::string& tail) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  struct stat status;
  // A hole takes no blocks, so the file takes far fewer bytes than it holds.
  const bool made = write_at(fd, head, 0) && write_at(fd, tail, static_cast<off_t>(tail_offset)) &&
                    fstat(fd, &status) == 0 &&
                    static_cast<std::uint64_t>(status.st_blocks) * 512 < tail_offset / 2;
  // close stands first in the condition, so the descriptor is released even when an earlier step
  // failed.
  if (close(fd) != 0 || !made) {
    unlink(path.c_str());
    return false;
  }
  return true;
}

bool make_null_device(const std::string& path) {
  return geteuid() == 0 && mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

int open_pseudo_terminal(std::string& name) {
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal < 0) return -1;
  const char* slave = grantpt(terminal) == 0 && unlockpt(terminal) == 0 ? ptsname(terminal) : nullptr;
  if (slave == nullptr) {
    close(terminal);
    return -1;
  }
  // ptsname's text lies in storage that a later call may overwrite, so it is copied here.
  name = slave;
  return terminal;
}

std::string read_pseudo_terminal(int terminal, int milliseconds) {
  std::string text;
  pollfd ready{terminal, POLLIN, 0};
  char buffer[4096];
  // Only the first wait lasts the caller's time; after data arrives, a quiet spell of 50 ms ends
  // the reading.
  while (poll(&ready, 1, milliseconds) == 1 && (ready.revents & POLLIN) != 0) {
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    milliseconds = 50;  // the rest of what has arrived
  }
  return text;
}

void close_pseudo_terminal(int terminal) { close(terminal); }

long peak_child_memory_kib() {
  rusage usage{};
  return getrusage(RUSAGE_CHILDREN, &usage) == 0 ? usage.ru_maxrss : -1;
}

const char* null_device() { return "/dev/null"; }

const char* text_line_end() { return "\n"; }

std::string make_temporary_directory() {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/zabs-test-XXXXXX";
  return mkdtemp(pattern) != nullptr ? pattern : "";
}

}  // namespace zabs_test
