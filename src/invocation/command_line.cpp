#include <string_view>

#include "conversion.h"
#include "numeric_field.h"
#include "invocation.h"

namespace zabs {

namespace {

constexpr int kMaxSwitchValues = 2;

// Takes up to `max_values` numeric words after the switch at argv[place]
// into `targets`, up to the first that reads as a fault value; `remaining`
// counts the arguments from the switch on. Returns one plus the number of
// values taken.
int collect_numbers(int remaining, char** place, int max_values, double* const* targets) {
  int i = 1;
  while (i - 1 < max_values && i < remaining && is_numeric_word(place[i])) {
    *targets[i - 1] = word_to_number(place[i]);
    ++i;
    if (is_fault(*targets[i - 2])) break;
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
      for (double value : {settings.step, settings.start}) {
        if (is_fault(value)) return {CommandLineVerdict::floating_point_stop, count + 1, nullptr, fault_code(value)};
      }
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

int parse_command_line(int argc, char** argv, RunSettings& settings, RunEndings& endings) {
  const CommandLine line = scan_command_line(argc, argv, settings);
  switch (line.verdict) {
    case CommandLineVerdict::floating_point_stop: endings.add(stop_status(line.fault)); return 0;
    case CommandLineVerdict::help_request: endings.add(Ending::help_request); return 0;
    case CommandLineVerdict::illegal_switch:
      endings.add(Ending::illegal_switch, line.illegal_argument);
      return 0;
    case CommandLineVerdict::run: break;
  }
  return line.count;
}

}  // namespace zabs
