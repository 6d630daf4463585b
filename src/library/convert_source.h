// The conversion of any ByteSource to a handler, shared by the C
// interface's reader and file functions, and the stream whose lines the
// library's own faces are told of.
#pragma once

#include <cstdint>

#include "cancellable_source.h"
#include "line_observer.h"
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

// zabs_stream_new with `observer` told of each line, which must outlive
// the stream; NULL when memory is short. Its functions are the C
// interface's.
zabs_stream* new_observed_stream(const zabs_settings& settings, const zabs_handler& handler,
                                 LineObserver& observer);

// Ends `stream`'s input with a failed read of error number `error`: the
// line it leaves unfinished is dropped, as a failed read of a file drops
// it, and the output before it is handed out. Returns the outcome as
// zabs_stream_finish does.
zabs_status fail_stream_input(zabs_stream* stream, int error, zabs_failure* failure);

// The input lines that `stream` has taken (blank and comment lines count).
std::uint64_t stream_lines(const zabs_stream* stream);

}  // namespace zabs::library
