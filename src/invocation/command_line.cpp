#include <string>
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
  const char* not_a_number = nullptr;
  while (remaining > 0) {
    const char first = (*place)[0];
    if (first == '?') return {CommandLineVerdict::help_request, count + 1, nullptr, {}, not_a_number};
    if (first == '-') {
      int used = handle_switch(remaining, place, settings);
      if (used == 0) return {CommandLineVerdict::illegal_switch, count + 1, *place, {}, not_a_number};
      for (double value : {settings.step, settings.start}) {
        if (is_fault(value)) {
          return {CommandLineVerdict::floating_point_stop, count + 1, nullptr, fault_code(value), not_a_number};
        }
      }
      // A word after the values that is no switch is taken for a file name.
      if (not_a_number == nullptr && used <= kMaxSwitchValues && used < remaining && place[used][0] != '-' &&
          place[used][0] != '?') {
        not_a_number = place[used];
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
  return {CommandLineVerdict::run, count + 1, nullptr, {}, not_a_number};
}

namespace {

// Adds the ending that `line` makes, if any, to `endings`; returns its
// count, or 0 when the run ends here.
int add_ending(const CommandLine& line, RunEndings& endings) {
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

}  // namespace

int parse_command_line(int argc, char** argv, RunSettings& settings, RunEndings& endings) {
  return add_ending(scan_command_line(argc, argv, settings), endings);
}

Status write_run_header(TextOutput& out, int argc, char** argv) {
  if (Status status = out.write("; zabs"); !status.is_ok()) return status;
  for (int i = 1; i < argc; ++i) {
    if (Status status = out.write(argv[i]); !status.is_ok()) return status;
    if (Status status = out.write(" "); !status.is_ok()) return status;
  }
  return out.end_line();
}

namespace {

// Both standard streams into one text, in the order of their writes.
class JoinedSink final : public ByteSink {
 public:
  explicit JoinedSink(std::string& text) : text_(text) {}
  int write(const char* bytes, std::size_t count) override {
    text_.append(bytes, count);
    return 0;
  }

 private:
  std::string& text_;
};

}  // namespace

CommandLineReply reply_to_command_line(int argc, char** argv) {
  CommandLineReply reply;
  RunEndings endings;
  const CommandLine line = scan_command_line(argc, argv, reply.settings);
  const int count = add_ending(line, endings);
  if (count > 1) {
    // The first value of -a taken for a file name; else the first name.
    reply.not_a_number = line.not_a_number != nullptr ? line.not_a_number : argv[1];
    endings.add(Ending::not_a_number, reply.not_a_number);
  }
  JoinedSink joined(reply.messages);
  if (!endings.empty()) {
    TextOutput output(joined);
    reply.status = end_run(endings, output, joined);
    reply.ended = library::entry_of(endings[0].ending).name;
    return reply;
  }
  std::string header;
  JoinedSink header_sink(header);
  TextOutput output(header_sink);
  // Memory sinks do not fail.
  (void)write_run_header(output, argc, argv);
  (void)output.flush();
  header.pop_back();  // the line feed
  reply.header = header;
  reply.converts = true;
  return reply;
}

}  // namespace zabs
