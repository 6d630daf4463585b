// The rules by which zabs opens its files, shared by the program's run
// driver and the library's file functions: which input names count as
// missing, and which output names are refused, written as they are, or
// removed and created anew.
#pragma once

#include "system.h"

namespace zabs {

// Opens the input file `name`. A directory counts as missing. Returns
// false when the file is missing or cannot be opened. `at_once`: see
// port::open_for_reading.
bool open_input_file(const char* name, port::File& file, port::FileIdentity& identity, bool at_once = false);

enum class OutputOpening {
  opened,           // `file` is open for the records
  standard_output,  // the name designates standard output itself: write the records there
  output_is_input,  // refused: the name designates the input file
  unopenable,       // refused: a directory, or it cannot be created
};

// Opens the output file `name`. Only a regular file at the name itself is
// removed and created anew; a symbolic link is followed, as the shell's ">"
// follows it, and its target written (a regular target truncated, a
// missing one created); a device or FIFO is opened as it is. A name that
// designates the input (other than a character device such as the null
// device) is refused before anything is removed; a name that designates
// `standard_output` without being removed (a link such as /dev/stdout) is
// reported as such, so that two streams never overwrite each other in one
// file.
OutputOpening open_output_file(const char* name, const port::FileIdentity& input,
                               const port::FileIdentity& standard_output, port::File& file);

}  // namespace zabs
