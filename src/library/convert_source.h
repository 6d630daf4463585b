// The conversion of any ByteSource to a handler, shared by the C
// interface's reader and file functions.
#pragma once

#include <string_view>

#include "cancellable_source.h"
#include "outcome.h"
#include "byte_streams.h"
#include "zabs/zabs.h"

namespace zabs::library {

// Converts what `source` delivers until it ends: line by line when the
// handler has a record callback, else as convert_input does (on the
// settings' threads). All output is handed out before it returns, and
// the outcome counts the input lines taken (Outcome::lines). With
// a cancel hook, its reads are asked about (CancellableSource), `waitable`
// (which may be null) waiting for input that may block.
Outcome convert_source(ByteSource& source, const zabs_settings& settings, const zabs_handler& handler,
                       InputWait* waitable = nullptr);

// Told of each comment line and record of a conversion, before its output
// line is written: the line, or the record's unrounded values and its
// trailing text.
class LineObserver {
 public:
  virtual void comment(std::string_view line) = 0;
  virtual void record(double abscissa, double magnitude, std::string_view trailing) = 0;

 protected:
  ~LineObserver() = default;
};

// Converts what `source` delivers as convert_source does for a handler
// without a record callback or cancel hook, on the calling thread alone,
// telling `observer` of each line: faster than a record callback, whose
// records the library makes and hands out one by one.
Outcome convert_source_observed(ByteSource& source, const zabs_settings& settings, const zabs_handler& handler,
                                LineObserver& observer);

}  // namespace zabs::library
