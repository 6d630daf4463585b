// The program's diagnostics for the failures of the C interface, in the
// words that the zabs program writes (src/invocation/run_end.cpp), in its
// order: the failure, then a write that failed after it.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "arithmetic.h"
#include "system.h"
#include "zabs/zabs.h"

static_assert(sizeof(zabs_status) == sizeof(int));

namespace {

// Appends to a snprintf-like buffer, counting the full length.
class Message {
 public:
  Message(char* buffer, size_t size) : buffer_(buffer), size_(size) {}

  template <class... Values>
  void add(const char* format, Values... values) {
    char none[1];
    const bool room = length_ < size_;
    const int added = std::snprintf(room ? buffer_ + length_ : none, room ? size_ - length_ : sizeof none, format,
                                    values...);
    if (added > 0) length_ += static_cast<size_t>(added);
  }
  size_t length() const { return length_; }

 private:
  char* buffer_;
  size_t size_;
  size_t length_ = 0;
};

// The text of the status `status` (any int: the caller's struct may hold
// any value), without a later write failure.
void describe(int status, const zabs_failure& failure, Message& message) {
  const char* name = failure.name != nullptr ? failure.name : "";
  switch (status) {
    case ZABS_OK: break;
    case ZABS_FLOATING_POINT_STOP:
      message.add("Floating point error: %s.\nAbnormal program termination\n",
                  zabs::floating_point_error_word(static_cast<zabs::FloatingPointError>(failure.fault)));
      break;
    case ZABS_READ_ERROR: message.add("read error: %s\n", zabs::port::error_text(failure.error)); break;
    case ZABS_WRITE_ERROR: message.add("write error: %s\n", zabs::port::error_text(failure.error)); break;
    case ZABS_OUT_OF_MEMORY: message.add("%s", "out of memory\n"); break;
    case ZABS_INPUT_NOT_FOUND: message.add("file %s not found\n", name); break;
    case ZABS_OUTPUT_NOT_OPENED: message.add("%s", "can't open output file"); break;
    case ZABS_OUTPUT_IS_INPUT: message.add("output file %s is the input file\n", name); break;
    case ZABS_STOPPED: message.add("%s", "stopped by the record callback\n"); break;
    case ZABS_INVALID_ARGUMENT: message.add("%s", "invalid argument\n"); break;
    case ZABS_INTERNAL_ERROR: message.add("%s", "internal error\n"); break;
    case ZABS_CANCELLED: message.add("%s", "cancelled\n"); break;
    default: message.add("unknown status %d\n", status); break;
  }
}

}  // namespace

extern "C" size_t zabs_failure_message(const zabs_failure* failure, char* buffer, size_t size) {
  char none[1];
  if (buffer == nullptr || size == 0) {
    buffer = none;
    size = sizeof none;
  }
  buffer[0] = '\0';
  if (failure == nullptr) return 0;
  // Read as an int: a value outside the enum is no valid zabs_status.
  int status = 0;
  std::memcpy(&status, &failure->status, sizeof status);
  Message message(buffer, size);
  describe(status, *failure, message);
  // As the program: a reader that went away is no failure worth a line.
  if (status != ZABS_OK && status != ZABS_WRITE_ERROR && failure->later_write_error != 0 &&
      failure->later_write_error != EPIPE) {
    message.add("write error: %s\n", zabs::port::error_text(failure->later_write_error));
  }
  return message.length();
}
