// The exit statuses of a run, all in one table.
#pragma once

namespace zabs {

enum ExitStatus : int {
  kSuccess = 0,             // a normal end, or the usage text on request
  kFileError = 1,           // a file that cannot be opened, read or used; memory
  kIllegalSwitch = 2,       // an unrecognised switch, then the usage text
  kFloatingPointStop = 3,   // an overflow or invalid operation in the arithmetic
  kWriteFailure = 255,      // any failed write, whatever else went wrong
};

}  // namespace zabs
