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
  std::uint64_t line = 0;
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

// Writes `outcome` to `failure` (when not null) and returns its status.
zabs_status report(const Outcome& outcome, zabs_failure* failure);

// The threads a conversion with `settings` uses: settings.threads, or
// every processor that the process may use for 0.
unsigned conversion_threads(const zabs_settings& settings);

// The processors that the process may use (processors.cpp: the one part
// of the conversion functions that asks the system).
unsigned usable_processors();

// Runs `body` (returning zabs_status), turning any exception that escapes
// it into a status, so that none crosses the interface.
template <class Body>
zabs_status guarded(zabs_failure* failure, Body&& body) noexcept;

}  // namespace zabs::library

#include "guarded.h"
