/*
 * Turns a conversion's Status into an Outcome, and an Outcome into the caller's zabs_failure. The
 * one detail number of a Status goes to error for a read or write error and to fault for a
 * floating-point stop; the other cases keep the defaults.
 */
#include "outcome.h"

#include "sized_struct.h"

namespace zabs::library {

Outcome outcome_of(Status status) {
  Outcome outcome;
  switch (status.code()) {
    case Status::Code::ok: break;
    case Status::Code::read_error:
      outcome.status = ZABS_READ_ERROR;
      outcome.error = status.detail();
      break;
    case Status::Code::write_error:
      outcome.status = ZABS_WRITE_ERROR;
      outcome.error = status.detail();
      break;
    case Status::Code::out_of_memory: outcome.status = ZABS_OUT_OF_MEMORY; break;
    case Status::Code::floating_point_stop:
      outcome.status = ZABS_FLOATING_POINT_STOP;
      outcome.fault = status.detail();
      break;
  }
  return outcome;
}

zabs_status report(const Outcome& outcome, zabs_failure* failure) {
  if (failure == nullptr) return outcome.status;
  const zabs_failure written{sizeof(zabs_failure), outcome.status,            outcome.fault, outcome.error,
                             outcome.later_write_error,
                             outcome.status == ZABS_FLOATING_POINT_STOP ? outcome.lines : 0, outcome.name};
  // When give_out fails, ZABS_INVALID_ARGUMENT replaces the outcome's own status, even ZABS_OK.
  return give_out(written, failure) ? outcome.status : ZABS_INVALID_ARGUMENT;
}

}  // namespace zabs::library
