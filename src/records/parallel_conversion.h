// The conversion of an input by several threads. An input that arrives in
// large blocks is cut at line boundaries into chunks, which the threads (the
// calling one among them) read and convert (chunk_conversion.h) and commit
// in order, one thread at a time, so that the output is byte for byte that
// of the line-by-line conversion, failures included. An input that does not (small,
// or coming a line at a time) is converted line by line on the calling
// thread, as is everything when only one thread is to be used. When the
// threads or their chunks' memory cannot be had, the conversion goes on
// with the threads that could be started, or line by line; when a line
// longer than a chunk cannot grow its chunk, the threads end once the
// chunks before it are committed, freeing theirs, and the calling thread
// goes on alone, a chunk at a time.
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
  std::size_t chunk_bytes = 0;       // a chunk's input at most (a longer line makes its chunk larger)
  std::size_t output_bytes = 0;      // a chunk's output room; lines beyond it are converted at commit
  std::size_t read_ahead_bytes = 0;  // an input that ends within these is converted line by line
  std::size_t large_read = 0;        // so is one with a read of less than this before then
  // A chunk that would grow beyond this is taken for one that memory
  // refuses (tests make it small).
  std::size_t largest_chunk = static_cast<std::size_t>(-1);
};

// The plan for `threads` processors (at most 64 threads): chunks of at most
// 256 KiB of input and 256 KiB of output each, in 2 * threads + 2 slots.
// A chunk's input is cut to what fills 7/8 of its output room at the
// expansion of the chunk converted last (records are longer than their
// lines for short lines), so the memory stays at 512 KiB a slot at most
// whatever the lines' shape: 2.5 MiB on one processor (line by line), and
// under 20 MiB on fifteen, beyond a line longer than a chunk, which grows
// its chunk as TextInput grows its buffer. A chunk costs a few wake-ups
// between threads, which is small beside converting its thousands of
// lines.
ParallelPlan default_plan(unsigned threads);

// Converts `source` into `output` as convert_stream converts a TextInput of
// it, with the threads and sizes of `plan`. Does not flush `output`.
// REQUIRES: plan.chunk_bytes > 0, plan.output_bytes > 0 and
// plan.read_ahead_bytes > 0 when plan.threads > 1.
[[nodiscard]] Status convert_input(ByteSource& source, TextOutput& output, RunSettings& settings,
                                   const ParallelPlan& plan);

}  // namespace zabs
