// The WebAssembly module of the page, with one entry per conversion:
// zabs_web_convert answers the command line as the program does (its
// header line, or its usage text or diagnostic), and when the run goes on
// converts the input through the library, reading it from the script
// (Module.zabsRead) in blocks as the program does and handing the output
// to the script (Module.zabsWrite) as it is made; for the page it also
// surveys the records as they are converted (page_survey.h). Its report names how the run ended.
#include <emscripten.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "byte_streams.h"
#include "convert_source.h"
#include "endings.h"
#include "guarded.h"
#include "invocation.h"
#include "outcome.h"
#include "page_survey.h"
#include "text_input.h"
#include "zabs/zabs.h"

// Reads up to `capacity` bytes of the input into `into`: the count, 0 at
// its end, -1 when the script could not read it.
EM_JS(long, zabs_js_read, (char* into, std::size_t capacity), { return Module.zabsRead(into, capacity); });
// Makes the next read start again at the input's first byte.
EM_JS(void, zabs_js_rewind, (), { Module.zabsRewind(); });
// Takes `count` bytes of output.
EM_JS(void, zabs_js_write, (const char* bytes, std::size_t count), { Module.zabsWrite(bytes, count); });

namespace {

class ScriptSource final : public zabs::ByteSource {
 public:
  long read(char* into, std::size_t capacity, int& error) override {
    const long count = zabs_js_read(into, capacity);
    if (count >= 0) return count;
    error = EIO;
    return -1;
  }
};

// The bytes of a stop's line that the page shows at most.
constexpr std::size_t kStopTextKept = 1000;

// One conversion of the page.
struct WebConversion {
  bool surveyed = false;
  zabs::web::PageSurvey survey;
  std::string report;
};

// Hands the output to the script.
int write_output(void*, const char* bytes, std::size_t size) {
  zabs_js_write(bytes, size);
  return 0;
}

// The text of input line `number` (from 1), as the conversion read it,
// from a second reading of the input.
std::string line_text(std::uint64_t number) {
  zabs_js_rewind();
  ScriptSource source;
  zabs::TextInput input(source, 64 * 1024);
  std::string_view line;
  for (std::uint64_t i = 0; i < number; ++i) {
    if (!input.next_line(line)) return std::string();
  }
  return std::string(line.substr(0, kStopTextKept));
}

// The start of a report: the exit status, whether it is success's, and
// the ending's name.
std::string report_start(int status, const char* ended) {
  const bool succeeded = status == zabs::library::entry_of(zabs::library::Ending::ok).exit_status;
  return "{\"status\":" + std::to_string(status) + ",\"succeeded\":" + (succeeded ? "true" : "false") +
         ",\"ended\":\"" + ended + "\"";
}

void append_field(std::string& report, const char* name, const std::string& text) {
  report += ",\"";
  report += name;
  report += "\":";
  zabs::web::append_json_string(report, text);
}

// Converts the input as the program does with the command line `argv`
// and fills the conversion's report.
void convert(WebConversion& conversion, int argc, char** argv) {
  std::string& report = conversion.report;
  const zabs::CommandLineReply reply = zabs::reply_to_command_line(argc, argv);
  if (!reply.converts) {
    report = report_start(reply.status, reply.ended);
    append_field(report, "messages", reply.messages);
    report += ",\"header\":null,\"survey\":null}";
    return;
  }
  zabs_settings settings = ZABS_SETTINGS_INIT;
  settings.auto_abscissa = reply.settings.auto_abscissa ? 1 : 0;
  settings.step = reply.settings.step;
  settings.start = reply.settings.start;
  settings.threads = 1;
  zabs_handler handler = ZABS_HANDLER_INIT;
  handler.write = write_output;
  zabs::library::Outcome outcome;
  zabs_failure failure = ZABS_FAILURE_INIT;
  ScriptSource source;
  const zabs_status status = zabs::library::guarded(&failure, [&] {
    // The survey is told of each line as it is converted (a shortage of
    // memory for what it keeps ends the conversion as out of memory).
    outcome = conversion.surveyed
                  ? zabs::library::convert_source_observed(source, settings, handler, conversion.survey)
                  : zabs::library::convert_source(source, settings, handler);
    return zabs::library::report(outcome, &failure);
  });
  std::string message(zabs_failure_message(&failure, nullptr, 0), '\0');
  zabs_failure_message(&failure, message.data(), message.size() + 1);
  const bool stopped = status == ZABS_FLOATING_POINT_STOP;
  report = report_start(zabs_exit_status(&failure), zabs_ending_name(status));
  append_field(report, "messages", message);
  append_field(report, "header", reply.header);
  // The lines before the stop, or all that were read.
  report += ",\"lines\":" + std::to_string(stopped ? failure.line - 1 : outcome.lines);
  if (stopped && conversion.surveyed) {
    report += ",\"stop\":{\"number\":" + std::to_string(failure.line);
    append_field(report, "text", line_text(failure.line));
    report += '}';
  }
  report += ",\"survey\":";
  report += conversion.surveyed ? conversion.survey.json() : "null";
  report += '}';
}

}  // namespace

extern "C" {

// Runs the program's command line argv[0..argc-1] on the input, as
// `zabs ARGS < input` writing its records to a file (the command line
// names no file: the page has none); with `survey`, surveys the records
// for the page. Returns the conversion, whose report (zabs_web_report) is
// a JSON object: the exit status, the ending's name, the program's
// messages, the header line (null when the run ends before it), the input
// lines read (those before a stop), and with `survey` a stop's line number
// and text and the survey; NULL when memory is short. Free it with
// zabs_web_end.
EMSCRIPTEN_KEEPALIVE WebConversion* zabs_web_convert(int argc, char** argv, int survey) {
  auto* conversion = new (std::nothrow) WebConversion;
  if (conversion == nullptr) return nullptr;
  conversion->surveyed = survey != 0;
  try {
    convert(*conversion, argc, argv);
  } catch (const std::bad_alloc&) {
    delete conversion;
    return nullptr;
  }
  return conversion;
}

EMSCRIPTEN_KEEPALIVE const char* zabs_web_report(const WebConversion* conversion) {
  return conversion->report.c_str();
}

EMSCRIPTEN_KEEPALIVE void zabs_web_end(WebConversion* conversion) { delete conversion; }

}  // extern "C"
