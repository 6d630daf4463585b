// The invocation of zabs: the command line and the run driver. The command
// line is scanned once, left to right; the driver opens the input and output,
// writes the header line and runs the conversion. Every way a run can end
// travels as a value to end_run (run_end.h), which writes the diagnostics
// and decides the exit status.
#pragma once

#include <string>
#include <string_view>

#include "arithmetic.h"
#include "run_settings.h"
#include "run_end.h"
#include "system.h"
#include "byte_streams.h"
#include "status.h"
#include "text_output.h"

namespace zabs {

// What a scan of the command line decided.
enum class CommandLineVerdict {
  run,             // go on with the positional arguments
  help_request,    // an argument beginning with '?'
  illegal_switch,  // an argument beginning with '-' that is not "-a"
  floating_point_stop,  // a value of "-a" beyond the extended range
};

struct CommandLine {
  CommandLineVerdict verdict;
  int count;                     // positional arguments plus one
  const char* illegal_argument;  // the unrecognised switch, when there is one
  FloatingPointError fault = FloatingPointError::overflow;  // for floating_point_stop
  // The first positional argument that follows "-a" or its values at once:
  // a value of -a that is not a number, which the program takes for a file
  // name.
  const char* not_a_number = nullptr;
};

// Scans argv[1..argc-1] left to right, filling `settings` from each "-a" and
// the up to two numeric words after it, and moving the positional arguments
// to argv[1..] in place. Stops at the first help request or unrecognised
// switch, or at the first value that stops the run (a fault value).
CommandLine scan_command_line(int argc, char** argv, RunSettings& settings);

// scan_command_line, with its help request, unrecognised switch or
// floating-point stop added to `endings`. Returns the number of positional
// arguments plus one, or 0 when the run ends here.
int parse_command_line(int argc, char** argv, RunSettings& settings, RunEndings& endings);

// Writes the header line of a parsed command line to `out`: "; zabs", then
// each of argv[1..argc-1] followed by a blank.
[[nodiscard]] Status write_run_header(TextOutput& out, int argc, char** argv);

// The program's whole answer to a command line, for a caller without files
// (the page): the settings and the header line when the run goes on;
// otherwise what the program prints (the usage text, a diagnostic) and its
// exit status. A positional argument, which would name a file, ends the run
// as a value of -a that is not a number.
struct CommandLineReply {
  bool converts = false;
  RunSettings settings;
  std::string header;    // without its line feed
  std::string messages;  // standard error and standard output, in the order written
  int status = 0;
  const char* ended = nullptr;         // the name of the ending, when the run ends here (endings.h)
  const char* not_a_number = nullptr;  // the value of -a that is not a number, if any
};
// REQUIRES: argv[argc] is null; argv[1..] may be reordered.
CommandLineReply reply_to_command_line(int argc, char** argv);

// True when every character of `word` is a digit, '+', '-', '.', 'e' or 'E'.
bool is_numeric_word(std::string_view word);

// The standard streams of a run: the process's own, or memory in tests.
struct RunStreams {
  ByteSource& input;
  port::FileIdentity input_identity;
  ByteSink& output;
  port::FileIdentity output_identity;
  bool output_is_terminal = false;
  ByteSink& error;
};

// One whole run from its arguments: returns its exit status when every
// output has been flushed and every diagnostic written.
int run_program(int argc, char** argv, const RunStreams& streams);

// The run of this process: prepares it, runs the program on its standard
// streams and returns the exit status.
int run_process(int argc, char** argv);

}  // namespace zabs
