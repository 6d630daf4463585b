// The line-by-line conversion behind the C interface's streams: the values
// that carry over from line to line, the line count, and where each line's
// output goes: to the handler's write callback through a buffer, and as a
// zabs_record to its record callback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "conversion.h"
#include "line_observer.h"
#include "outcome.h"
#include "array.h"
#include "byte_streams.h"
#include "status.h"
#include "text_output.h"
#include "zabs/zabs.h"

namespace zabs::library {

// A ByteSink over a handler's write callback; without one, bytes vanish.
class HandlerSink final : public ByteSink {
 public:
  explicit HandlerSink(const zabs_handler& handler) : handler_(handler) {}
  int write(const char* bytes, std::size_t count) override {
    return handler_.write != nullptr ? handler_.write(handler_.context, bytes, count) : 0;
  }

 private:
  const zabs_handler& handler_;
};

// The output of one line, in a buffer that grows to hold it: a LineWriter
// (record_line.h).
class LineOutput {
 public:
  void clear() { used_ = 0; }
  std::string_view text() const { return std::string_view(buffer_.get(), used_); }

  [[nodiscard]] Status reserve(std::size_t count, char*& room);
  void commit(std::size_t count) { used_ += count; }
  [[nodiscard]] Status commit_line(std::size_t count) {
    used_ += count;
    return Status::ok();
  }
  [[nodiscard]] Status write(std::string_view text);
  [[nodiscard]] Status end_line() { return write("\n"); }

 private:
  Array<char> buffer_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
};

// Ends the output of a conversion into `output`: hands out what it holds,
// unless a write failed already. A failure of that flush becomes the
// outcome when there was none, or its later_write_error otherwise.
void finish_output(TextOutput& output, Outcome& outcome);

class LineConverter {
 public:
  // `handler` must outlive the converter.
  LineConverter(const zabs_settings& settings, const zabs_handler& handler);
  LineConverter(const LineConverter&) = delete;
  LineConverter& operator=(const LineConverter&) = delete;

  // Tells `observer` of each line from now on; it must outlive the
  // converter.
  void observe(LineObserver& observer) { observer_ = &observer; }

  // Converts the next line of the input (blank lines count, too). Returns
  // false, with the failure in outcome(), when the conversion stops.
  // REQUIRES: the line is a PaddedLine; the outcome so far is ok.
  bool convert(std::string_view line);

  // Ends the conversion (see finish_output).
  void finish() {
    outcome_.lines = lines_;
    finish_output(output_, outcome_);
  }

  // Ends the conversion with `outcome`, at the lines taken so far.
  void fail(const Outcome& outcome) {
    outcome_ = outcome;
    outcome_.lines = lines_;
  }
  const Outcome& outcome() const { return outcome_; }
  // The input lines taken so far.
  std::uint64_t lines() const { return lines_; }
  const RunSettings& settings() const { return settings_; }

 private:
  bool convert_to_record(std::string_view line);
  bool stop(Status status);

  const zabs_handler& handler_;
  HandlerSink sink_;
  TextOutput output_;
  LineOutput line_output_;
  RunSettings settings_;
  RecordValues values_;
  std::uint64_t lines_ = 0;
  Outcome outcome_;
  LineObserver* observer_ = nullptr;
};

}  // namespace zabs::library
