#include <string>
#include <string_view>

#include "conversion/numeric_field.h"
#include "invocation/invocation.h"
#include "platform/standard_streams.h"

namespace zabs {

namespace {

constexpr int kHelpStatus = 0;
constexpr int kIllegalSwitchStatus = 2;
constexpr int kMaxSwitchValues = 2;

constexpr const char* usage_lines[] = {
    "zabs   version ",
    "1.1",
    " - convert real & imag parts to magnitude\n",
    "usage: zabs  infile  [outfile]  [options]\n",
    "options are:\n",
    "  -a  [step [start]] automatic abscissas \n",
    nullptr,
};

// Takes up to `max_values` numeric words after the switch at argv[place]
// into `targets`; `remaining` counts the arguments from the switch on.
// Returns one plus the number of values taken.
int collect_numbers(int remaining, char** place, int max_values, double* const* targets) {
  int i = 1;
  while (i - 1 < max_values && i < remaining && is_numeric_word(place[i])) {
    *targets[i - 1] = word_to_number(place[i]);
    ++i;
  }
  return i;
}

// The number of arguments that the switch at argv[place] uses, itself
// included, or 0 when it is not "-a".
int handle_switch(int remaining, char** place, RunSettings& settings) {
  if (std::string_view(*place) != "-a") return 0;
  double* const targets[] = {&settings.step, &settings.start};
  int used = collect_numbers(remaining, place, kMaxSwitchValues, targets);
  settings.auto_abscissa = true;
  return used;
}

[[noreturn]] void report_illegal_argument(const char* argument) {
  std::string message = argument;
  message += " isn't a legal argument \n\n";
  write_standard_error(message);
  print_usage_and_exit(kIllegalSwitchStatus);
}

}  // namespace

bool is_numeric_word(std::string_view word) {
  return word.find_first_not_of("0123456789+-.eE") == std::string_view::npos;
}

CommandLine scan_command_line(int argc, char** argv, RunSettings& settings) {
  int remaining = argc - 1;
  char** place = argv + 1;
  int count = 0;
  while (remaining > 0) {
    const char first = (*place)[0];
    if (first == '?') return {CommandLineVerdict::help_request, count + 1, nullptr};
    if (first == '-') {
      int used = handle_switch(remaining, place, settings);
      if (used == 0) return {CommandLineVerdict::illegal_switch, count + 1, *place};
      place += used;
      remaining -= used;
    } else {
      argv[1 + count] = *place;
      ++count;
      ++place;
      --remaining;
    }
  }
  return {CommandLineVerdict::run, count + 1, nullptr};
}

int parse_command_line(int argc, char** argv, RunSettings& settings) {
  CommandLine line = scan_command_line(argc, argv, settings);
  switch (line.verdict) {
    case CommandLineVerdict::help_request: print_usage_and_exit(kHelpStatus);
    case CommandLineVerdict::illegal_switch: report_illegal_argument(line.illegal_argument);
    case CommandLineVerdict::run: break;
  }
  return line.count;
}

void print_usage_and_exit(int status) {
  for (const char* const* piece = usage_lines; *piece != nullptr; ++piece) {
    standard_output().write(*piece);
  }
  end_process(status);
}

}  // namespace zabs
