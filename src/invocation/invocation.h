// The invocation of zabs: the run's settings, the command line and the run
// driver. The command line is scanned once, left to right; the driver opens
// the input and output, writes the header line and runs the conversion.
#pragma once

#include <string_view>

namespace zabs {

// The settings of one run, filled from "-a [step [start]]".
struct RunSettings {
  bool auto_abscissa = false;
  double step = 0.0;
  double start = 0.0;  // the next generated abscissa
};

// What a scan of the command line decided.
enum class CommandLineVerdict {
  run,             // go on with the positional arguments
  help_request,    // an argument beginning with '?'
  illegal_switch,  // an argument beginning with '-' that is not "-a"
};

struct CommandLine {
  CommandLineVerdict verdict;
  int count;                     // positional arguments plus one
  const char* illegal_argument;  // the unrecognised switch, when there is one
};

// Scans argv[1..argc-1] left to right, filling `settings` from each "-a" and
// the up to two numeric words after it, and moving the positional arguments
// to argv[1..] in place. Stops at the first help request or unrecognised
// switch. Throws FloatingPointTrap when a value overflows.
CommandLine scan_command_line(int argc, char** argv, RunSettings& settings);

// scan_command_line, then the usage text (and the message for an
// unrecognised switch) and the end of the program when the scan stopped.
// Returns the number of positional arguments plus one.
int parse_command_line(int argc, char** argv, RunSettings& settings);

// True when every character of `word` is a digit, '+', '-', '.', 'e' or 'E'.
bool is_numeric_word(std::string_view word);

// Writes the usage text to standard output and ends the program: status 0 for
// a help request, 2 after an unrecognised switch.
[[noreturn]] void print_usage_and_exit(int status);

// The program's whole run from its arguments; ends the process with the
// run's exit status.
[[noreturn]] void run_program(int argc, char** argv);

}  // namespace zabs
