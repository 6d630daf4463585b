// The end of a run: the failures and requests that end it, gathered as values
// in the order they happened, and the one place that writes their usage text
// and diagnostics and decides the exit status, by the library's table of
// endings.
#pragma once

#include <cstddef>

#include "byte_streams.h"
#include "endings.h"
#include "status.h"
#include "text_output.h"
#include "zabs/zabs.h"

namespace zabs {

// The ways a run ends: the library's table (endings.h) has each one's
// message and exit status.
using library::Ending;

struct RunEnding {
  Ending ending = Ending::ok;
  const char* name = nullptr;  // the argument named in the message
  int detail = 0;              // the error number, or the fault code
};

// The endings of one run, in the order they happened.
class RunEndings {
 public:
  static constexpr std::size_t kCapacity = 8;

  // Adds an ending unless the list is full; only the first endings count.
  void add(Ending ending, const char* name = nullptr) { add(RunEnding{ending, name, 0}); }
  // Adds `status` unless it is ok.
  void add(Status status) {
    if (!status.is_ok()) add(RunEnding{library::ending_of(status), nullptr, status.detail()});
  }
  // Adds the failure of a conversion unless it is ZABS_OK, then a write
  // that failed after it.
  void add(const zabs_failure& failure);
  bool empty() const { return count_ == 0; }
  bool has_write_failure() const;
  std::size_t size() const { return count_; }
  const RunEnding& operator[](std::size_t i) const { return endings_[i]; }

 private:
  void add(const RunEnding& ending);

  RunEnding endings_[kCapacity];
  std::size_t count_ = 0;
};

// Writes the usage text and every diagnostic of `endings` in order, each
// to the stream that the table of endings names (standard output for the
// usage text and a missing input), after flushing standard output before
// each one to standard error so that a terminal shows them in the order of
// writing; then flushes standard output. A write failure found here is
// reported too. Returns the exit status: a write failure's after any write
// failure, else that of the first ending, else success's. Failed writes to
// standard error are not reported: there is nowhere to report them.
int end_run(RunEndings endings, TextOutput& standard_output, ByteSink& standard_error);

}  // namespace zabs
