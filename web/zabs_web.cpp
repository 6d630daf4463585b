// The WebAssembly module of the page. Two entries:
// - zabs_web_run: the program itself on one command line, with standard
//   input, output and error provided by the script (Module.zabsRead,
//   Module.zabsWrite); the page asks it how the program answers its options
//   (the header line, a help request, an unrecognised switch) and for the
//   settings they make;
// - zabs_web_convert: a conversion through the library's C interface
//   (zabs_convert_reader, which reads the input in blocks as the program
//   does), its input read from Module.zabsRead, its output handed to
//   Module.zabsWrite as it is made, and, for the page, surveyed
//   (page_survey.h).
#include <emscripten.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "byte_streams.h"
#include "exit_status.h"
#include "invocation.h"
#include "page_survey.h"
#include "zabs/zabs.h"

// Reads up to `capacity` bytes of standard input into `into`: the count, 0
// at its end, -1 when the script could not read it.
EM_JS(long, zabs_js_read, (char* into, std::size_t capacity), { return Module.zabsRead(into, capacity); });
// Takes `count` bytes written to stream 1 (standard output) or 2 (standard error).
EM_JS(void, zabs_js_write, (int stream, const char* bytes, std::size_t count),
      { Module.zabsWrite(stream, bytes, count); });

namespace {

class ScriptSource final : public zabs::ByteSource {
 public:
  long read(char* into, std::size_t capacity, int&) override { return zabs_js_read(into, capacity); }
};

class ScriptSink final : public zabs::ByteSink {
 public:
  explicit ScriptSink(int stream) : stream_(stream) {}
  int write(const char* bytes, std::size_t count) override {
    zabs_js_write(stream_, bytes, count);
    return 0;
  }

 private:
  int stream_;
};

constexpr char kCtrlZ = 26;

// One conversion of the page.
struct WebConversion {
  bool surveyed = false;
  zabs::web::PageSurvey survey;
  std::uint64_t lines = 0;    // input lines up to the first Ctrl-Z
  bool open_line = false;     // bytes other than carriage returns after the last line feed
  bool data_ended = false;    // a Ctrl-Z came
  std::string report;
};

// Hands the output to the script, and to the survey for the page; ENOMEM
// ends the conversion when memory for the survey is short.
int write_output(void* context, const char* bytes, std::size_t size) {
  auto* conversion = static_cast<WebConversion*>(context);
  if (conversion->surveyed) {
    try {
      conversion->survey.add_output(bytes, size);
    } catch (const std::bad_alloc&) {
      return ENOMEM;
    }
  }
  zabs_js_write(1, bytes, size);
  return 0;
}

void count_lines(WebConversion& conversion, const char* bytes, std::size_t size) {
  if (conversion.data_ended) return;
  const auto* stop = static_cast<const char*>(std::memchr(bytes, kCtrlZ, size));
  const char* end = stop != nullptr ? stop : bytes + size;
  conversion.data_ended = stop != nullptr;
  conversion.lines += static_cast<std::uint64_t>(std::count(bytes, end, '\n'));
  // The bytes after the last line feed, if any came.
  const char* tail = end;
  while (tail > bytes && tail[-1] != '\n') --tail;
  if (tail > bytes) conversion.open_line = false;
  if (std::any_of(tail, end, [](char c) { return c != '\r'; })) conversion.open_line = true;
}

long read_input(void* context, char* buffer, std::size_t capacity, int* error) {
  const long count = zabs_js_read(buffer, capacity);
  if (count < 0) {
    *error = EIO;
    return -1;
  }
  auto* conversion = static_cast<WebConversion*>(context);
  if (conversion->surveyed && count > 0) count_lines(*conversion, buffer, static_cast<std::size_t>(count));
  return count;
}

// The program's exit status for what ended a conversion.
int exit_status(zabs_status status) {
  switch (status) {
    case ZABS_OK: return zabs::kSuccess;
    case ZABS_FLOATING_POINT_STOP: return zabs::kFloatingPointStop;
    case ZABS_WRITE_ERROR: return zabs::kWriteFailure;
    default: return zabs::kFileError;
  }
}

}  // namespace

extern "C" {

// Runs the program with argv[0..argc-1], as `zabs ARGS < input`; returns
// its exit status. The arguments should name no file: the page has none.
EMSCRIPTEN_KEEPALIVE int zabs_web_run(int argc, char** argv) {
  ScriptSource input;
  ScriptSink output(1);
  ScriptSink error(2);
  const zabs::RunStreams streams{input, {}, output, {}, false, error};
  return zabs::run_program(argc, argv, streams);
}

// The settings that the command line argv[0..argc-1] makes, as three
// doubles at `values` (auto_abscissa, step, start). Returns 0 when the
// command line ends the run by itself (zabs_web_run then tells how).
EMSCRIPTEN_KEEPALIVE int zabs_web_settings(int argc, char** argv, double* values) {
  zabs::RunSettings settings;
  zabs::RunEndings endings;
  if (zabs::parse_command_line(argc, argv, settings, endings) == 0) return 0;
  values[0] = settings.auto_abscissa ? 1 : 0;
  values[1] = settings.step;
  values[2] = settings.start;
  return 1;
}

// Converts the input with the settings of zabs_web_settings (three
// doubles at `values`); with `survey`, surveys its records for the page.
// Returns the report, a JSON object: the exit status, the program's
// message, whether a floating-point stop ended it and the stop's line (0
// when not known), and for the page
// the input lines and the survey; NULL when memory is short. Free it with
// zabs_web_end.
EMSCRIPTEN_KEEPALIVE WebConversion* zabs_web_convert(const double* values, int survey) {
  auto* conversion = new (std::nothrow) WebConversion;
  if (conversion == nullptr) return nullptr;
  conversion->surveyed = survey != 0;
  const zabs_settings settings{values[0] != 0 ? 1 : 0, values[1], values[2], 1, nullptr, nullptr};
  const zabs_handler handler{write_output, nullptr, conversion, 0};
  zabs_failure failure{};
  const zabs_status status = zabs_convert_reader(read_input, conversion, &settings, &handler, &failure);
  std::string message(zabs_failure_message(&failure, nullptr, 0), '\0');
  zabs_failure_message(&failure, message.data(), message.size() + 1);
  std::string& report = conversion->report;
  try {
    report = "{\"status\":" + std::to_string(exit_status(status)) + ",\"message\":";
    zabs::web::append_json_string(report, status == ZABS_OK ? std::string() : message);
    report += ",\"floatingPointStop\":";
    report += status == ZABS_FLOATING_POINT_STOP ? "true" : "false";
    report += ",\"stopLine\":" + std::to_string(status == ZABS_FLOATING_POINT_STOP ? failure.line : 0);
    report += ",\"lines\":" + std::to_string(conversion->lines + (conversion->open_line ? 1 : 0));
    report += ",\"survey\":";
    report += conversion->surveyed ? conversion->survey.json() : "null";
    report += '}';
  } catch (const std::bad_alloc&) {
    delete conversion;
    return nullptr;
  }
  return conversion;
}

// The exit status of a command line that the page refuses before the
// program sees it (a value of -a that is no number, which the program would
// take for a file name): the program's for an unrecognised switch, which
// the usage text follows as well.
EMSCRIPTEN_KEEPALIVE int zabs_web_refused_status() { return zabs::kIllegalSwitch; }

EMSCRIPTEN_KEEPALIVE const char* zabs_web_report(const WebConversion* conversion) {
  return conversion->report.c_str();
}

EMSCRIPTEN_KEEPALIVE void zabs_web_end(WebConversion* conversion) { delete conversion; }

}  // extern "C"
