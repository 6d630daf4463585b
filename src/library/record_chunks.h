// The conversion for a record callback on several threads: the input is
// cut at line feeds into chunks, which the threads (the calling one among
// them) convert into records and output lines, each with a guess of the
// values carried into it; the calling thread checks each guess in input
// order against the values that the chunks before left, converts again the
// chunks whose records depended on a wrong one, and hands the records to
// the handler (its write callback, then its record callback, line by line
// as the line-by-line conversion does). The records, the output bytes and
// the failures are those of the line-by-line conversion.
#pragma once

#include <cstddef>

#include "outcome.h"
#include "byte_streams.h"
#include "zabs/zabs.h"

namespace zabs::library {

// An input that ends within this, or arrives in reads of less than
// kRecordLargeRead before then, is converted line by line (ReadAhead).
constexpr std::size_t kRecordReadAhead = 1024 * 1024;
constexpr std::size_t kRecordLargeRead = 16 * 1024;

// Converts what `source` delivers for `handler` (a record callback, no
// flush_lines) on up to `threads` threads. Returns false, having read
// nothing, when no thread beside the calling one can be started or the
// chunks' memory cannot be had: the caller then converts line by line.
// REQUIRES: threads > 1; handler.record is not null.
bool convert_record_chunks(ByteSource& source, const zabs_settings& settings, const zabs_handler& handler,
                           unsigned threads, Outcome& outcome);

}  // namespace zabs::library
