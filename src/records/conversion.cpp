/*
 * Pulls lines from a TextInput through convert_lines into a TextOutput; convert_text runs that
 * same path over memory streams.
 */
#include "conversion.h"

#include <cassert>
#include <cstring>

#include "record_line.h"

namespace zabs {

Status convert_stream(TextInput& input, TextOutput& output, RunSettings& settings, std::uint64_t& lines) {
  RecordValues values;
  Status status = convert_lines([&](std::string_view& line) { return input.next_line(line); }, output, settings,
                                values);
  lines += input.lines();
  // The input's status counts only when the conversion itself ended ok; it then tells a failed
  // read from the end of the data.
  return status.is_ok() ? input.status() : status;
}

ConversionResult convert_text(std::string_view input, RunSettings settings) {
  MemorySource source(input);
  TextInput reader(source);
  StringSink sink;
  TextOutput writer(sink);
  ConversionResult result;
  Status status = convert_stream(reader, writer, settings, result.lines);
  if (status.code() == Status::Code::floating_point_stop) {
    // Reverses the cast to int made in stop_status.
    result.stop = static_cast<FloatingPointError>(status.detail());
  }
  assert(status.is_ok() || result.stop.has_value());
  // Needed after a stop too, since convert_stream does not flush the records before the fault.
  status = writer.flush();
  assert(status.is_ok());
  result.output = sink.text();
  return result;
}

}  // namespace zabs
