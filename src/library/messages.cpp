// How a call of the C interface ended, in the program's words: the
// message, the stable name and the exit status of each ending, from the
// table of endings (endings.h).
#include <algorithm>
#include <cstring>
#include <string_view>

#include "endings.h"
#include "sized_struct.h"
#include "zabs/zabs.h"

static_assert(sizeof(zabs_status) == sizeof(int));

using zabs::library::Ending;

namespace {

// Appends to a snprintf-like buffer, counting the full length.
class Message {
 public:
  Message(char* buffer, size_t size) : buffer_(buffer), size_(size) {}

  void add(std::string_view piece) {
    if (length_ < size_) {
      const size_t part = std::min(piece.size(), size_ - 1 - length_);
      if (part > 0) std::memcpy(buffer_ + length_, piece.data(), part);
      buffer_[length_ + part] = '\0';
    }
    length_ += piece.size();
  }
  void add(Ending ending, const char* name, int number) {
    char room[16];
    const zabs::library::MessagePieces pieces = zabs::library::message_pieces(ending, name, number, room);
    add(pieces.before);
    add(pieces.detail);
    add(pieces.after);
  }
  size_t length() const { return length_; }

 private:
  char* buffer_;
  size_t size_;
  size_t length_ = 0;
};

}  // namespace

extern "C" {

size_t zabs_failure_message(const zabs_failure* failure, char* buffer, size_t size) {
  char none[1];
  if (buffer == nullptr || size == 0) {
    buffer = none;
    size = sizeof none;
  }
  buffer[0] = '\0';
  zabs_failure taken = ZABS_FAILURE_INIT;
  if (failure == nullptr || !zabs::library::take_in(failure, taken)) return 0;
  // Read as an int: a value outside the enum is no valid zabs_status.
  int status = 0;
  std::memcpy(&status, &taken.status, sizeof status);
  const Ending ending = zabs::library::ending_of_status(status);
  Message message(buffer, size);
  const int number = ending == Ending::floating_point_stop ? taken.fault
                     : ending == Ending::unknown_status    ? status
                                                           : taken.error;
  message.add(ending, taken.name, number);
  // As the program: a write that failed after the failure follows it.
  if (ending != Ending::ok && ending != Ending::write_error && taken.later_write_error != 0 &&
      !zabs::library::is_silent_write_error(taken.later_write_error)) {
    message.add(Ending::write_error, nullptr, taken.later_write_error);
  }
  return message.length();
}

const char* zabs_ending_name(zabs_status status) {
  int value = 0;
  std::memcpy(&value, &status, sizeof value);
  return zabs::library::entry_of(zabs::library::ending_of_status(value)).name;
}

int zabs_exit_status(const zabs_failure* failure) {
  zabs_failure taken = ZABS_FAILURE_INIT;
  if (failure != nullptr && !zabs::library::take_in(failure, taken)) {
    taken.status = ZABS_INVALID_ARGUMENT;
  }
  return zabs::library::exit_status_of(taken);
}

const char* zabs_fault_word(int fault) { return zabs::library::fault_word(fault); }

}  // extern "C"
