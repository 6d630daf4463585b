// The end of a run: the failures and requests that end it, gathered as values
// in the order they happened, and the one place that turns them into the
// usage text, the diagnostics and the exit status.
#pragma once

#include <cstddef>

#include "byte_streams.h"
#include "status.h"
#include "text_output.h"

namespace zabs {

enum class Ending : unsigned char {
  help_request,              // the usage text
  illegal_switch,            // `name` isn't a legal argument, then the usage text
  missing_input,             // file `name` not found
  unopenable_output,         // can't open output file
  output_is_input,           // output file `name` is the input file
  standard_output_is_input,  // standard output is the same file as the input
  not_a_number,              // `name` isn't a number for -a, then the usage text (a caller without files)
  status,                    // a failed read or write, memory, a floating-point stop
};

struct RunEnding {
  Ending ending;
  const char* name = nullptr;  // the argument named in the message
  Status status;               // for Ending::status
};

// The endings of one run, in the order they happened.
class RunEndings {
 public:
  static constexpr std::size_t kCapacity = 8;

  // Adds an ending unless the list is full; only the first endings count.
  // REQUIRES: `ending` is not Ending::status (a Status is added as itself).
  void add(Ending ending, const char* name = nullptr) { add(RunEnding{ending, name, Status::ok()}); }
  // Adds `status` unless it is ok.
  void add(Status status) {
    if (!status.is_ok()) add(RunEnding{Ending::status, nullptr, status});
  }
  bool empty() const { return count_ == 0; }
  bool has_write_failure() const;
  std::size_t size() const { return count_; }
  const RunEnding& operator[](std::size_t i) const { return endings_[i]; }

 private:
  void add(const RunEnding& ending);

  RunEnding endings_[kCapacity];
  std::size_t count_ = 0;
};

// Writes the usage text and every diagnostic of `endings` in order: the
// usage text and "file ... not found" to standard output, the others to
// standard error, after flushing standard output so that a terminal shows
// them in the order of writing; then flushes standard output. A write
// failure found here is reported too. Returns the exit status: 255 after any
// write failure, else that of the first ending, else 0. Failed writes to
// standard error are not reported: there is nowhere to report them.
int end_run(RunEndings endings, TextOutput& standard_output, ByteSink& standard_error);

}  // namespace zabs
