// guarded(): the one net under every function of the C interface. The
// conversion signals a floating-point stop by exception inside the lines'
// loops, which catch it; anything that still escapes (a stop from a number
// function, std::bad_alloc from the standard library, a thread that cannot
// be started) becomes a status here.
#pragma once

#include <new>

#include "arithmetic.h"

namespace zabs::library {

template <class Body>
zabs_status guarded(zabs_failure* failure, Body&& body) noexcept {
  try {
    return body();
  } catch (const FloatingPointTrap& trap) {
    return report(outcome_of(Status::floating_point_stop(static_cast<int>(trap.code))), failure);
  } catch (const std::bad_alloc&) {
    return report(outcome_of(ZABS_OUT_OF_MEMORY), failure);
  } catch (...) {
    return report(outcome_of(ZABS_INTERNAL_ERROR), failure);
  }
}

}  // namespace zabs::library
