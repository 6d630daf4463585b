// guarded(): the one net under every function of the C interface. The
// conversion's own failures are values (a floating-point stop among them);
// what the standard library may still throw (std::bad_alloc, a thread that
// cannot be started) becomes a status here, so that no exception crosses
// the interface.
#pragma once

#include <new>

#include "sized_struct.h"

namespace zabs::library {

template <class Body>
zabs_status guarded(zabs_failure* failure, Body&& body) noexcept {
  if (failure != nullptr && !acceptable<zabs_failure>(failure)) return ZABS_INVALID_ARGUMENT;
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return report(outcome_of(ZABS_OUT_OF_MEMORY), failure);
  } catch (...) {
    return report(outcome_of(ZABS_INTERNAL_ERROR), failure);
  }
}

}  // namespace zabs::library
