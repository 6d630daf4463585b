// The run driver: help test, input and output streams, header line,
// conversion, and the endings of the run.
#include <cstring>

#include "conversion.h"
#include "invocation.h"

namespace zabs {

namespace {

using port::FileIdentity;
using port::FileKind;

// The output stream of a run: standard output, or a named file.
struct OutputChoice {
  bool named = false;  // false: the records go to standard output
  port::File file;
};

// Opens the named output. Only a regular file at the name itself is removed
// and created anew; a symbolic link is followed, as the shell's ">" follows
// it, and its target written (a regular target truncated, a missing one
// created); a device or FIFO is opened as it is. A name that designates the
// input (other than a character device such as the null device) is refused;
// a name that designates standard output without being removed (a link such
// as /dev/stdout) gets the records through standard output itself, after
// the header, so that two streams never overwrite each other in one file.
bool open_output(const char* name, const FileIdentity& input, const RunStreams& streams,
                 OutputChoice& output, RunEndings& endings) {
  const FileIdentity entry = port::inspect(name, false);
  const FileIdentity target = port::inspect(name, true);
  if (port::same_file(target, input) && input.kind != FileKind::character_device) {
    endings.add(Ending::output_is_input, name);
    return false;
  }
  if (target.kind == FileKind::directory) {
    endings.add(Ending::unopenable_output);
    return false;
  }
  if (entry.kind != FileKind::regular && port::same_file(target, streams.output_identity)) return true;
  if (entry.kind == FileKind::regular) port::remove_file(name);  // a failure shows when it is created
  const bool create = entry.kind == FileKind::regular || target.kind == FileKind::regular ||
                      target.kind == FileKind::missing;
  if (port::open_for_writing(name, create, output.file) != 0) {
    endings.add(Ending::unopenable_output);
    return false;
  }
  output.named = true;
  return true;
}

// "; zabs", then each of argv[1..argc-1] followed by a blank, on standard output.
Status write_run_header(TextOutput& out, int argc, char** argv) {
  if (Status status = out.write("; zabs"); !status.is_ok()) return status;
  for (int i = 1; i < argc; ++i) {
    if (Status status = out.write(argv[i]); !status.is_ok()) return status;
    if (Status status = out.write(" "); !status.is_ok()) return status;
  }
  return out.end_line();
}

// Converts `input` into the named output file, which is then flushed and
// closed; a failure of either counts only when nothing failed before.
void convert_to_file(ByteSource& input, port::File& file, RunSettings& settings, unsigned threads,
                     RunEndings& endings) {
  TextOutput output(file);
  Status status = convert_input(input, output, settings, threads);
  endings.add(status);
  if (status.code() == Status::Code::write_error) return;
  Status flushed = output.flush();
  endings.add(flushed);
  const int closed = file.close();
  if (flushed.is_ok() && closed != 0) endings.add(Status::write_error(closed));
}

// Runs one conversion from the positional arguments in argv[1..count-1].
void run_conversion(int count, int argc, char** argv, RunSettings& settings, const RunStreams& streams,
                    TextOutput& standard_output, RunEndings& endings) {
  const int positional = count - 1;
  if (positional >= 1 && std::strchr(argv[1], '?') != nullptr) return endings.add(Ending::help_request);

  port::File input_file;
  ByteSource* source = &streams.input;
  FileIdentity input_identity = streams.input_identity;
  if (positional >= 1) {
    // A directory counts as missing.
    if (port::open_for_reading(argv[1], input_file, input_identity) != 0 ||
        input_identity.kind == FileKind::directory) {
      return endings.add(Ending::missing_input, argv[1]);
    }
    source = &input_file;
  }
  // Appending to the input would feed the run its own records without end.
  if (input_identity.kind == FileKind::regular && port::same_file(input_identity, streams.output_identity)) {
    return endings.add(Ending::standard_output_is_input);
  }
  OutputChoice output;
  if (positional >= 2 && !open_output(argv[2], input_identity, streams, output, endings)) return;

  if (Status status = write_run_header(standard_output, argc, argv); !status.is_ok()) return endings.add(status);
  // Records for a terminal appear line by line as they are made, so they
  // are made on this thread; otherwise on as many as the process may use.
  const bool to_terminal = !output.named && streams.output_is_terminal;
  const unsigned threads = to_terminal ? 1 : port::usable_processor_count();
  if (!output.named) return endings.add(convert_input(*source, standard_output, settings, threads));
  // The header leaves first, so that it precedes the records also where
  // the output file and standard output are one pipe or terminal.
  if (Status status = standard_output.flush(); !status.is_ok()) return endings.add(status);
  convert_to_file(*source, output.file, settings, threads, endings);
}

}  // namespace

int run_program(int argc, char** argv, const RunStreams& streams) {
  TextOutput standard_output(streams.output, streams.output_is_terminal);
  RunEndings endings;
  RunSettings settings;
  if (int count = parse_command_line(argc, argv, settings, endings); count > 0) {
    run_conversion(count, argc, argv, settings, streams, standard_output, endings);
  }
  return end_run(endings, standard_output, streams.error);
}

}  // namespace zabs
