// How the C interface's functions end, inside the library: a zabs_status
// with its detail, made from the Status of the conversion or from the
// library's own failures, and written out to a caller's zabs_failure.
#pragma once

#include <cstdint>

#include "run_settings.h"
#include "status.h"
#include "zabs/zabs.h"

namespace zabs::library {

struct Outcome {
  zabs_status status = ZABS_OK;
  int fault = ZABS_FAULT_NONE;  // for a floating-point stop
  int error = 0;                // for a read or write error
  int later_write_error = 0;
  // The input lines taken, blank and comment lines too; after a
  // floating-point stop, the failing line's number (zabs_failure.line).
  std::uint64_t lines = 0;
  const char* name = nullptr;

  bool is_ok() const { return status == ZABS_OK; }
};

Outcome outcome_of(Status status);
inline Outcome outcome_of(zabs_status status, const char* name = nullptr) {
  Outcome outcome;
  outcome.status = status;
  outcome.name = name;
  return outcome;
}

// Writes `outcome` to `failure` (when not null) and returns its status;
// ZABS_INVALID_ARGUMENT, with nothing written, when its size is too small.
zabs_status report(const Outcome& outcome, zabs_failure* failure);

}  // namespace zabs::library
