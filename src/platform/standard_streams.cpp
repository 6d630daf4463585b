/*
 * Shares one buffered standard output across the process and ends the run through _exit, which
 * skips destructors, so buffered text survives only if flushed beforehand.
 */
#include "platform/standard_streams.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

namespace zabs {

TextOutput& standard_output() {
  static FdSink sink(STDOUT_FILENO);
  static TextOutput output(sink, isatty(STDOUT_FILENO) == 1);
  return output;
}

void write_standard_error(std::string_view text) {
  // The message must go out even when this flush fails. The failed flush has already emptied the
  // buffer, so a later one does not throw again for the same bytes.
  try {
    standard_output().flush();
  } catch (const WriteFailure&) {
  }
  FdSink(STDERR_FILENO).write(text.data(), text.size());
}

void report_system_error(const char* what, int error) {
  std::string message = what;
  message += ": ";
  message += std::strerror(error);
  message += '\n';
  write_standard_error(message);
}

void report_write_error(int error) {
  // A reader that went away is no failure worth a message, as with any filter.
  if (error != EPIPE) report_system_error("write error", error);
}

void stop_immediately(int status) { _exit(status); }

void end_process(int status) {
  try {
    standard_output().flush();
  } catch (const WriteFailure& failure) {
    // A closed pipe prints nothing here but still ends with 255.
    report_write_error(failure.error);
    stop_immediately(kWriteFailureStatus);
  }
  stop_immediately(status);
}

}  // namespace zabs
