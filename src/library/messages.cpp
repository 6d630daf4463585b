// The program's diagnostics for the failures of the C interface, in the
// words that the zabs program writes (src/invocation/run_end.cpp).
#include <cstdio>

#include "arithmetic.h"
#include "system.h"
#include "zabs/zabs.h"

extern "C" size_t zabs_failure_message(const zabs_failure* failure, char* buffer, size_t size) {
  char none[1];
  if (buffer == nullptr || size == 0) {
    buffer = none;
    size = sizeof none;
  }
  buffer[0] = '\0';
  if (failure == nullptr) return 0;
  const char* name = failure->name != nullptr ? failure->name : "";
  int length = 0;
  switch (failure->status) {
    case ZABS_OK: break;
    case ZABS_FLOATING_POINT_STOP:
      length = std::snprintf(buffer, size, "Floating point error: %s.\nAbnormal program termination\n",
                             zabs::floating_point_error_word(static_cast<zabs::FloatingPointError>(failure->fault)));
      break;
    case ZABS_READ_ERROR:
      length = std::snprintf(buffer, size, "read error: %s\n", zabs::port::error_text(failure->error));
      break;
    case ZABS_WRITE_ERROR:
      length = std::snprintf(buffer, size, "write error: %s\n", zabs::port::error_text(failure->error));
      break;
    case ZABS_OUT_OF_MEMORY: length = std::snprintf(buffer, size, "out of memory\n"); break;
    case ZABS_INPUT_NOT_FOUND: length = std::snprintf(buffer, size, "file %s not found\n", name); break;
    case ZABS_OUTPUT_NOT_OPENED: length = std::snprintf(buffer, size, "can't open output file"); break;
    case ZABS_OUTPUT_IS_INPUT: length = std::snprintf(buffer, size, "output file %s is the input file\n", name); break;
    case ZABS_STOPPED: length = std::snprintf(buffer, size, "stopped by the record callback\n"); break;
    case ZABS_INVALID_ARGUMENT: length = std::snprintf(buffer, size, "invalid argument\n"); break;
    case ZABS_INTERNAL_ERROR: length = std::snprintf(buffer, size, "internal error\n"); break;
    case ZABS_CANCELLED: length = std::snprintf(buffer, size, "cancelled\n"); break;
  }
  return length > 0 ? static_cast<size_t>(length) : 0;
}
