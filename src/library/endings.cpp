/*
 * Maps a status of the C interface or of the conversion to an Ending, which then indexes a
 * constant table of exit statuses and message texts. message_pieces fills the detail between a
 * row's two fixed texts from its arguments, and exit_status_of takes the row's exit status unless
 * a write failed. No mutable state is kept here: a printed number goes into the caller's buffer,
 * and the pieces returned are views.
 */
#include "endings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "system.h"

namespace zabs::library {

namespace {

// The exit statuses of the program.
constexpr int kSuccess = 0;         // a normal end, or the usage text on request
constexpr int kFileError = 1;       // a file that cannot be opened, read or used; memory; the library's own
constexpr int kIllegalSwitch = 2;   // an unrecognised switch, then the usage text
constexpr int kFloatingPoint = 3;   // an overflow or invalid operation in the arithmetic
constexpr int kWriteFailure = 255;  // any failed write, whatever else went wrong

constexpr bool kOut = true, kError = false;

// In the order of Ending.
constexpr EndingEntry kEntries[] = {
    {"ok", kSuccess, kError, "", Detail::none, "", false},
    {"floating_point_stop", kFloatingPoint, kError, "Floating point error: ", Detail::fault_word,
     ".\nAbnormal program termination\n", false},
    {"read_error", kFileError, kError, "read error: ", Detail::error_text, "\n", false},
    {"write_error", kWriteFailure, kError, "write error: ", Detail::error_text, "\n", false},
    {"out_of_memory", kFileError, kError, "out of memory\n", Detail::none, "", false},
    {"input_not_found", kFileError, kOut, "file ", Detail::name, " not found\n", false},
    {"output_not_opened", kFileError, kError, "can't open output file", Detail::none, "", false},
    {"output_is_input", kFileError, kError, "output file ", Detail::name, " is the input file\n", false},
    {"stopped", kFileError, kError, "stopped by the record callback\n", Detail::none, "", false},
    {"invalid_argument", kFileError, kError, "invalid argument\n", Detail::none, "", false},
    {"internal_error", kFileError, kError, "internal error\n", Detail::none, "", false},
    {"cancelled", kFileError, kError, "cancelled\n", Detail::none, "", false},
    {"help_request", kSuccess, kOut, "", Detail::none, "", true},
    {"illegal_switch", kIllegalSwitch, kError, "", Detail::name, " isn't a legal argument \n\n", true},
    {"standard_output_is_input", kFileError, kError, "standard output is the input file\n", Detail::none, "",
     false},
    {"not_a_number", kIllegalSwitch, kError, "", Detail::name,
     " isn't a number for -a (digits, +, -, ., e and E only)\n\n", true},
    {"unknown_status", kFileError, kError, "unknown status ", Detail::status_number, "\n", false},
};
// entry_of indexes without a bounds check, so each enumerator needs its row, 17 in all, with
// unknown_status last. The count catches a missing or surplus row, but not two rows swapped.
static_assert(sizeof kEntries / sizeof kEntries[0] == static_cast<std::size_t>(Ending::unknown_status) + 1);
// ending_of_status casts a zabs_status straight to Ending, so the shared values must end at the
// same number on both sides.
static_assert(static_cast<int>(Ending::cancelled) == ZABS_CANCELLED);

constexpr char kUsage[] =
    "zabs   version " ZABS_VERSION_STRING " - convert real & imag parts to magnitude\n"
    "usage: zabs  infile  [outfile]  [options]\n"
    "options are:\n"
    "  -a  [step [start]] automatic abscissas \n";

}  // namespace

const EndingEntry& entry_of(Ending ending) { return kEntries[static_cast<std::size_t>(ending)]; }

Ending ending_of_status(int status) {
  // The upper bound matters because Ending goes on past the shared values: without it 12 would
  // become help_request and exit with 0 instead of 1.
  if (status < ZABS_OK || status > ZABS_CANCELLED) return Ending::unknown_status;
  return static_cast<Ending>(status);
}

Ending ending_of(Status status) {
  switch (status.code()) {
    case Status::Code::ok: return Ending::ok;
    case Status::Code::read_error: return Ending::read_error;
    case Status::Code::write_error: return Ending::write_error;
    case Status::Code::out_of_memory: return Ending::out_of_memory;
    case Status::Code::floating_point_stop: return Ending::floating_point_stop;
  }
  // Reached by a code that matches no case.
  return Ending::internal_error;
}

const char* fault_word(int fault) {
  switch (fault) {
    case ZABS_FAULT_DOMAIN: return "Domain";
    case ZABS_FAULT_OVERFLOW: return "Overflow";
  }
  return nullptr;
}

bool is_silent_write_error(int error) { return error == EPIPE; }

int exit_status_of(const zabs_failure& failure) {
  int status = 0;  // read as an int: a value outside the enum is no valid zabs_status
  std::memcpy(&status, &failure.status, sizeof status);
  // A failed write outranks the ending itself: a floating-point stop with a nonzero
  // later_write_error exits with 255, not 3.
  if (status == ZABS_WRITE_ERROR || failure.later_write_error != 0) return kWriteFailure;
  return entry_of(ending_of_status(status)).exit_status;
}

// The detail may point into name or room, so both must outlive the pieces. For unknown_status and
// 42, room receives "42", which stands between "unknown status " and a newline.
MessagePieces message_pieces(Ending ending, const char* name, int number, char (&room)[16]) {
  const EndingEntry& entry = entry_of(ending);
  std::string_view detail;
  switch (entry.detail) {
    case Detail::none: break;
    // A string_view can't be built from a null pointer, so a null name gives an empty detail.
    case Detail::name: detail = name != nullptr ? name : ""; break;
    case Detail::error_text: detail = port::error_text(number); break;
    case Detail::fault_word: {
      // A code that is no kind (a caller's struct may hold any) reads as an invalid operation.
      const char* word = fault_word(number);
      detail = word != nullptr ? word : fault_word(ZABS_FAULT_DOMAIN);
      break;
    }
    case Detail::status_number: {
      // Sixteen bytes hold any 32-bit int: the longest, -2147483648, takes 11 characters and the
      // terminator.
      const int length = std::snprintf(room, sizeof room, "%d", number);
      detail = std::string_view(room, length > 0 ? static_cast<std::size_t>(length) : 0);
      break;
    }
  }
  return {entry.before, detail, entry.after};
}

// The array's size counts the terminating null, which the view leaves out.
std::string_view usage_text() { return std::string_view(kUsage, sizeof kUsage - 1); }

}  // namespace zabs::library
