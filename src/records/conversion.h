// Record conversion: every input line becomes at most one output line. Blank
// lines are dropped, comment lines (';' first) copied, and each data line
// yields one record "%15.8g %15.8g %s": the abscissa (read, or generated from
// the run's start and step), the magnitude of the complex value, and the text
// after the numbers' words. Values that a line does not supply carry over.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "arithmetic.h"
#include "run_settings.h"
#include "byte_streams.h"
#include "status.h"
#include "text_input.h"
#include "text_output.h"

namespace zabs {

// The numbers of the current record; each keeps the last value that a data
// line supplied.
struct RecordValues {
  double abscissa = 0.0;
  double real = 0.0;
  double imag = 0.0;
};

// The Status of a floating-point stop with `code`.
constexpr Status stop_status(FloatingPointError code) { return Status::floating_point_stop(static_cast<int>(code)); }

// Converts every line of `input` until its data ends, a read or write fails
// or a floating-point fault stops it (everything before the failing line is
// then in `output`, nothing of it or after it). Returns what ended it: ok at
// the end of the data. Adds to `lines` the input lines taken (blank and
// comment lines too), so that after a floating-point stop it holds the
// failing line's number, from 1. Does not flush `output`.
[[nodiscard]] Status convert_stream(TextInput& input, TextOutput& output, RunSettings& settings,
                                    std::uint64_t& lines);

// The conversion of in-memory text, for tests, fuzzers and benchmarks.
struct ConversionResult {
  std::string output;                       // what was written before any stop
  std::optional<FloatingPointError> stop;   // the fault that stopped it
  std::uint64_t lines = 0;                  // the lines taken: at a stop, the failing one's number
};
// REQUIRES: nothing but a floating-point fault can end it early (memory
// streams do not fail).
ConversionResult convert_text(std::string_view input, RunSettings settings);

}  // namespace zabs
