// The run driver: help test, input and output streams, header line,
// conversion, and the exit status of the run.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "conversion/conversion.h"
#include "invocation/invocation.h"
#include "platform/standard_streams.h"

namespace zabs {

namespace {

constexpr int kSuccessStatus = 0;
constexpr int kFileErrorStatus = 1;

[[noreturn]] void report_missing_input(const char* name) {
  std::string message = "file ";
  message += name;
  message += " not found\n";
  standard_output().write(message);
  end_process(kFileErrorStatus);
}

[[noreturn]] void report_output_is_input(const char* name) {
  std::string message = "output file ";
  message += name;
  message += " is the input file\n";
  write_standard_error(message);
  end_process(kFileErrorStatus);
}

[[noreturn]] void report_unopenable_output() {
  write_standard_error("can't open output file");
  end_process(kFileErrorStatus);
}

// Opens the named input file; a directory counts as missing.
int open_input(const char* name, struct stat& identity) {
  int fd = open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) report_missing_input(name);
  if (fstat(fd, &identity) != 0 || S_ISDIR(identity.st_mode)) {
    close(fd);
    report_missing_input(name);
  }
  return fd;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Replaces the named output file by a new one. Only a regular file or a
// symbolic link of that name is removed; a device, FIFO or socket is opened
// as it is, and a name that designates the input is refused.
int open_output(const char* name, const struct stat& input) {
  struct stat target;
  if (stat(name, &target) == 0 && same_file(target, input) && !S_ISCHR(input.st_mode)) {
    report_output_is_input(name);
  }
  int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
  struct stat entry;
  if (lstat(name, &entry) != 0 || S_ISREG(entry.st_mode) || S_ISLNK(entry.st_mode)) {
    unlink(name);  // a failure (no such file) is of no consequence
    // Never follow a link that appears in the name after the removal.
    flags |= O_CREAT | O_TRUNC | O_NOFOLLOW;
  }
  int fd = open(name, flags, 0666);
  if (fd < 0) report_unopenable_output();
  return fd;
}

// "; zabs", then each of argv[1..argc-1] followed by a blank, on standard output.
void write_run_header(TextOutput& out, int argc, char** argv) {
  out.write("; zabs");
  for (int i = 1; i < argc; ++i) {
    out.write(argv[i]);
    out.write(" ");
  }
  out.end_line();
}

// Converts the input into the output; a floating-point fault keeps every
// line finished before the failing one, then ends the process.
void convert_or_stop(TextInput& input, TextOutput& output, RunSettings& settings) {
  try {
    convert_stream(input, output, settings);
  } catch (const FloatingPointTrap& trap) {
    try {
      output.flush();
    } catch (const WriteFailure&) {
    }
    floating_point_stop(trap.code);
  }
}

// Runs one conversion from the positional arguments in argv[1..count-1];
// returns the exit status.
int run_conversion(int count, int argc, char** argv, RunSettings& settings) {
  int positional = count - 1;
  if (positional >= 1 && std::strchr(argv[1], '?') != nullptr) print_usage_and_exit(kSuccessStatus);

  int input_fd = STDIN_FILENO;
  struct stat input_identity {};
  if (positional >= 1) input_fd = open_input(argv[1], input_identity);
  int output_fd = positional >= 2 ? open_output(argv[2], input_identity) : -1;

  write_run_header(standard_output(), argc, argv);

  FdSource source(input_fd);
  TextInput input(source);
  if (output_fd < 0) {
    convert_or_stop(input, standard_output(), settings);
  } else {
    FdSink sink(output_fd);
    TextOutput output(sink);
    convert_or_stop(input, output, settings);
    output.flush();
    if (close(output_fd) != 0) throw WriteFailure{errno};
  }
  if (input.read_error() != 0) {
    report_system_error("read error", input.read_error());
    return kFileErrorStatus;
  }
  return kSuccessStatus;
}

}  // namespace

void run_program(int argc, char** argv) {
  RunSettings settings;
  try {
    int count = parse_command_line(argc, argv, settings);
    end_process(run_conversion(count, argc, argv, settings));
  } catch (const FloatingPointTrap& trap) {
    floating_point_stop(trap.code);
  } catch (const WriteFailure& failure) {
    report_write_error(failure.error);
    stop_immediately(kWriteFailureStatus);
  }
}

}  // namespace zabs
