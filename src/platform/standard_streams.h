// The process's standard streams and its immediate end. Standard output is
// immediate on a terminal and block-buffered otherwise; standard error is
// unbuffered, and pending standard output is flushed before it is written so
// that a terminal shows everything in the order of writing.
#pragma once

#include <string_view>

#include "platform/text_output.h"

namespace zabs {

// The exit status of a run whose output could not be written.
constexpr int kWriteFailureStatus = 255;

TextOutput& standard_output();

// Writes to standard error after flushing standard output; a failure of that
// flush is not reported here, since every caller is already ending the run
// with a failure status.
void write_standard_error(std::string_view text);

// `what` (such as "read error"), ": " and the system's reason for `error`, on
// standard error.
void report_system_error(const char* what, int error);

// "write error: " and the reason, on standard error; nothing for a closed pipe.
void report_write_error(int error);

// Ends the process at once with `status`; nothing is flushed.
[[noreturn]] void stop_immediately(int status);

// Flushes standard output and ends the process with `status`, or with 255
// after reporting the failure when that flush fails.
[[noreturn]] void end_process(int status);

}  // namespace zabs
