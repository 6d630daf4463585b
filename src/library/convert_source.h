// The conversion of any ByteSource to a handler, shared by the C
// interface's reader and file functions.
#pragma once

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

}  // namespace zabs::library
