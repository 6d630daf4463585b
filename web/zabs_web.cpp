// The page's entry in the WebAssembly module, one conversion at a time:
// zabs_web_begin answers the command line as the program does (its header
// line, or its usage text or diagnostic); when the run goes on, the script
// feeds the input in pieces as it reads them (zabs_web_feed, or
// zabs_web_fail when it cannot) and ends it (zabs_web_finish), the library
// converting each line as its piece arrives and handing the output to the
// script (Module.zabsWrite) as it is made. For the page it also surveys
// the records as they are converted (page_survey.h), and reads the input
// again from the script (Module.zabsRead) for the text of a stop's line.
// The report names how the run ended.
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
#include "invocation.h"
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
  ~WebConversion() { zabs_stream_free(stream); }

  bool surveyed = false;
  zabs::web::PageSurvey survey;
  std::string header;
  zabs_stream* stream = nullptr;     // while the input is taken
  zabs_failure failure = ZABS_FAILURE_INIT;  // how the conversion stands: its status ok until it ends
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

// Answers the command line `argv`: the report when the run ends there,
// else the stream that converts the input.
void begin(WebConversion& conversion, int argc, char** argv) {
  const zabs::CommandLineReply reply = zabs::reply_to_command_line(argc, argv);
  if (!reply.converts) {
    conversion.report = report_start(reply.status, reply.ended);
    append_field(conversion.report, "messages", reply.messages);
    conversion.report += ",\"header\":null,\"survey\":null}";
    return;
  }
  conversion.header = reply.header;
  zabs_settings settings = ZABS_SETTINGS_INIT;
  settings.auto_abscissa = reply.settings.auto_abscissa ? 1 : 0;
  settings.step = reply.settings.step;
  settings.start = reply.settings.start;
  settings.threads = 1;
  zabs_handler handler = ZABS_HANDLER_INIT;
  handler.write = write_output;
  conversion.stream = conversion.surveyed
                          ? zabs::library::new_observed_stream(settings, handler, conversion.survey)
                          : zabs_stream_new(&settings, &handler);
  if (conversion.stream == nullptr) throw std::bad_alloc();
}

// The report of a conversion that has ended.
void finish(WebConversion& conversion) {
  std::string& report = conversion.report;
  const zabs_failure& failure = conversion.failure;
  std::string message(zabs_failure_message(&failure, nullptr, 0), '\0');
  zabs_failure_message(&failure, message.data(), message.size() + 1);
  const bool stopped = failure.status == ZABS_FLOATING_POINT_STOP;
  report = report_start(zabs_exit_status(&failure), zabs_ending_name(failure.status));
  append_field(report, "messages", message);
  append_field(report, "header", conversion.header);
  // The lines before the stop, or all that were read.
  report += ",\"lines\":" +
            std::to_string(stopped ? failure.line - 1 : zabs::library::stream_lines(conversion.stream));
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

// Answers the program's command line argv[0..argc-1], as `zabs ARGS <
// input` writing its records to a file (the command line names no file:
// the page has none); with `survey`, the records will be surveyed for the
// page. Returns the conversion, NULL when memory is short: when
// zabs_web_takes_input says so, feed it the input and finish it; its
// report (zabs_web_report) is then ready. Free it with zabs_web_end.
EMSCRIPTEN_KEEPALIVE WebConversion* zabs_web_begin(int argc, char** argv, int survey) {
  auto* conversion = new (std::nothrow) WebConversion;
  if (conversion == nullptr) return nullptr;
  conversion->surveyed = survey != 0;
  try {
    begin(*conversion, argc, argv);
  } catch (const std::bad_alloc&) {
    delete conversion;
    return nullptr;
  }
  return conversion;
}

// 1 while the conversion takes input, 0 once its run has ended.
EMSCRIPTEN_KEEPALIVE int zabs_web_takes_input(const WebConversion* conversion) {
  return conversion->stream != nullptr && conversion->report.empty() && conversion->failure.status == ZABS_OK;
}

// Converts the lines that the `size` bytes at `bytes` finish; returns
// zabs_web_takes_input.
EMSCRIPTEN_KEEPALIVE int zabs_web_feed(WebConversion* conversion, const char* bytes, std::size_t size) {
  if (!zabs_web_takes_input(conversion)) return 0;
  zabs_stream_feed(conversion->stream, bytes, size, &conversion->failure);
  return zabs_web_takes_input(conversion);
}

// Ends the input with a failed read: the script could not read it.
EMSCRIPTEN_KEEPALIVE void zabs_web_fail(WebConversion* conversion) {
  if (!zabs_web_takes_input(conversion)) return;
  zabs::library::fail_stream_input(conversion->stream, EIO, &conversion->failure);
}

// Ends the input, when it has not ended, and makes the report; false when
// memory for the report is short.
EMSCRIPTEN_KEEPALIVE int zabs_web_finish(WebConversion* conversion) {
  if (conversion->stream == nullptr || !conversion->report.empty()) return 1;  // the run ended at its command line
  if (conversion->failure.status == ZABS_OK) {
    zabs_stream_finish(conversion->stream, &conversion->failure);
  }
  try {
    finish(*conversion);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

// The report, a JSON object: the exit status, the ending's name, the
// program's messages, the header line (null when the run ends before it),
// the input lines read (those before a stop), and with the survey a stop's
// line number and text and the survey.
EMSCRIPTEN_KEEPALIVE const char* zabs_web_report(const WebConversion* conversion) {
  return conversion->report.c_str();
}

EMSCRIPTEN_KEEPALIVE void zabs_web_end(WebConversion* conversion) { delete conversion; }

}  // extern "C"
