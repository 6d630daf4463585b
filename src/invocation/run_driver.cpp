// The run driver: help test, input and output streams, header line,
// conversion, and the endings of the run.
#include <cstring>

#include "file_rules.h"
#include "invocation.h"
#include "processors.h"
#include "zabs/zabs.h"

namespace zabs {

namespace {

using port::FileIdentity;
using port::FileKind;

// The output stream of a run: standard output, or a named file.
struct OutputChoice {
  bool named = false;  // false: the records go to standard output
  port::File file;
};

// Opens the named output by the file rules (file_rules.h). A name that
// designates standard output gets the records through standard output
// itself, after the header.
bool open_output(const char* name, const FileIdentity& input, const RunStreams& streams,
                 OutputChoice& output, RunEndings& endings) {
  switch (open_output_file(name, input, streams.output_identity, output.file)) {
    case OutputOpening::opened: output.named = true; return true;
    case OutputOpening::standard_output: return true;
    case OutputOpening::output_is_input: endings.add(Ending::output_is_input, name); return false;
    case OutputOpening::unopenable: endings.add(Ending::output_not_opened); return false;
  }
  return false;
}

// The conversion goes through the library's C interface: the input by a
// read callback, the records by a write callback.
ptrdiff_t read_source(void* context, char* into, std::size_t capacity, int* error) {
  return static_cast<ByteSource*>(context)->read(into, capacity, *error);
}

int write_file(void* context, const char* bytes, std::size_t count) {
  return static_cast<port::File*>(context)->write(bytes, count);
}

// Standard output, where the header may wait in the buffer before the records.
int write_standard_output(void* context, const char* bytes, std::size_t count) {
  auto& output = *static_cast<TextOutput*>(context);
  Status status = output.write(std::string_view(bytes, count));
  return status.is_ok() ? 0 : status.detail();
}

// The same, flushed at once: standard output is a terminal.
int flush_standard_output(void* context, const char* bytes, std::size_t count) {
  if (int error = write_standard_output(context, bytes, count)) return error;
  Status status = static_cast<TextOutput*>(context)->flush();
  return status.is_ok() ? 0 : status.detail();
}

// Converts `input` to `handler` on `threads` threads; the endings get the
// conversion's failure, then a failure of writing out what came before it.
// Returns the write failure of either, 0 for none.
int convert(ByteSource& input, const zabs_handler& handler, const RunSettings& settings, unsigned threads,
            RunEndings& endings) {
  zabs_settings library_settings = ZABS_SETTINGS_INIT;
  library_settings.auto_abscissa = settings.auto_abscissa ? 1 : 0;
  library_settings.step = settings.step;
  library_settings.start = settings.start;
  library_settings.threads = threads;
  zabs_failure failure = ZABS_FAILURE_INIT;
  zabs_convert_reader(&read_source, &input, &library_settings, &handler, &failure);
  endings.add(failure);
  if (failure.status == ZABS_WRITE_ERROR) return failure.error;
  return failure.later_write_error;
}

// Converts `input` into the named output file, which is then closed; a
// failure of the close counts only when no write failed before. On a
// terminal every line is passed on as it is finished.
void convert_to_file(ByteSource& input, port::File& file, const RunSettings& settings, unsigned threads,
                     bool terminal, RunEndings& endings) {
  const zabs_handler handler{sizeof(zabs_handler), &write_file, nullptr, &file, terminal ? 1 : 0};
  const int write_failure = convert(input, handler, settings, threads, endings);
  if (write_failure != 0) return;
  const int closed = file.close();
  if (closed != 0) endings.add(Status::write_error(closed));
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
    if (!open_input_file(argv[1], input_file, input_identity)) return endings.add(Ending::input_not_found, argv[1]);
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
  const bool to_terminal = output.named ? output.file.is_terminal() : streams.output_is_terminal;
  const unsigned threads = to_terminal ? 1 : library::usable_processors();
  if (!output.named) {
    const zabs_handler handler{sizeof(zabs_handler), to_terminal ? &flush_standard_output : &write_standard_output,
                               nullptr, &standard_output, to_terminal ? 1 : 0};
    convert(*source, handler, settings, threads, endings);
    return;
  }
  // The header leaves first, so that it precedes the records also where
  // the output file and standard output are one pipe or terminal.
  if (Status status = standard_output.flush(); !status.is_ok()) return endings.add(status);
  convert_to_file(*source, output.file, settings, threads, to_terminal, endings);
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
