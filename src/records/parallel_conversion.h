// The conversion of an input by several threads. An input that arrives in
// large blocks is cut at line boundaries into chunks, which the threads (the
// calling one among them) read and convert (chunk_conversion.h) and commit
// in order, one thread at a time, so that the output is byte for byte that
// of the line-by-line conversion, failures included. An input that does not (small,
// or coming a line at a time) is converted line by line on the calling
// thread, as is everything when only one thread is to be used.
#pragma once

#include <cstddef>

#include "conversion.h"
#include "byte_streams.h"
#include "status.h"
#include "text_output.h"

namespace zabs {

// How a conversion uses threads and memory. The program uses default_plan;
// tests make the sizes small to cut their inputs into many chunks.
struct ParallelPlan {
  unsigned threads = 1;              // converting threads, the caller among them; at most 1: line by line
  std::size_t chunk_bytes = 0;       // a chunk's input (a longer line makes its chunk larger)
  std::size_t output_bytes = 0;      // a chunk's output room; lines beyond it are converted at commit
  std::size_t hole_capacity = 0;     // a chunk's records that may wait for earlier values; likewise
  std::size_t read_ahead_bytes = 0;  // an input that ends within these is converted line by line
  std::size_t large_read = 0;        // so is one with a read of less than this before then
};

// The plan for `threads` processors (at most 64 threads): chunks of 256 KiB
// with 1 MiB of output room each, in 2 * threads + 2 slots. Only the output
// that a chunk's records take is ever touched, about as much as its input
// for common data, so 15 processors hold some 20 MiB, and at most 40 MiB
// whatever the data (beyond a line longer than a chunk, which grows its
// chunk as TextInput grows its buffer). A chunk costs a few wake-ups between
// threads, which is small beside converting its some 7000 lines; a record
// longer than 4 times its line's share of a chunk leaves the rest of that
// chunk to the commit.
ParallelPlan default_plan(unsigned threads);

// Converts `source` into `output` as convert_stream converts a TextInput of
// it, with the threads and sizes of `plan`. Does not flush `output`.
// REQUIRES: plan.chunk_bytes > 0, plan.output_bytes > 0 and
// plan.read_ahead_bytes > 0 when plan.threads > 1.
[[nodiscard]] Status convert_input(ByteSource& source, TextOutput& output, RunSettings& settings,
                                   const ParallelPlan& plan);

}  // namespace zabs
