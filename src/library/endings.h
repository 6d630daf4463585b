// How a run or a call ends, in one table: for each ending of the program
// and of the C interface its stable name, the program's exit status and
// its message as the program writes it (the stream, the texts around the
// detail, the usage text after it). The program's end, zabs_failure_message
// and the page read them here; nothing else spells a message or an exit
// status.
#pragma once

#include <cstddef>
#include <string_view>

#include "status.h"
#include "zabs/zabs.h"

namespace zabs::library {

enum class Ending : unsigned char {
  // The values of zabs_status, in their order.
  ok,
  floating_point_stop,
  read_error,
  write_error,
  out_of_memory,
  input_not_found,
  output_not_opened,
  output_is_input,
  stopped,
  invalid_argument,
  internal_error,
  cancelled,
  // The program's own.
  help_request,
  illegal_switch,
  standard_output_is_input,
  not_a_number,  // a value of -a that the program would take for a file name, refused by a caller without files
  unknown_status,  // an int that is no zabs_status
};

// What a message holds between its two fixed texts.
enum class Detail : unsigned char {
  none,
  name,           // the file name or the argument
  error_text,     // the system's text for an error number
  fault_word,     // the word of a floating-point stop's kind
  status_number,  // the value that is no zabs_status
};

struct EndingEntry {
  const char* name;         // stable, such as "floating_point_stop"
  int exit_status;          // the program's
  bool to_standard_output;  // where the program writes the message; else standard error
  const char* before;       // the message: `before`, the detail, `after`
  Detail detail;
  const char* after;
  bool usage_follows;  // the program writes the usage text after it, to standard output
};

const EndingEntry& entry_of(Ending ending);

// The ending of a zabs_status, given as an int: a caller's struct may hold
// any value.
Ending ending_of_status(int status);
// The ending of a Status of the conversion; its detail (the error number
// or the fault code) is status.detail().
Ending ending_of(Status status);

// The word of a floating-point stop's kind in its message ("Overflow",
// "Domain"); nullptr for a value that is no kind.
const char* fault_word(int fault);

// A write that failed because its reader went away is no failure worth a
// message, as with any filter (its exit status stays a write failure's).
bool is_silent_write_error(int error);

// The program's exit status for a call that ended with `failure`: that of
// its status, or a write failure's after any failed write.
int exit_status_of(const zabs_failure& failure);

// The pieces of a message with its detail filled in: `name` for
// Detail::name, `number` (an error number, a fault code or a status) for
// the others; `room` holds a printed number.
struct MessagePieces {
  std::string_view before, detail, after;
};
MessagePieces message_pieces(Ending ending, const char* name, int number, char (&room)[16]);

// The usage text, which the program writes on a help request and after an
// unrecognised switch.
std::string_view usage_text();

}  // namespace zabs::library
