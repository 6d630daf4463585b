/*
 * Asks the cancel hook before passing a read on to the wrapped input, and remembers a stop so that
 * the read error it causes can be turned into a cancellation afterwards.
 */
#include "cancellable_source.h"

#include <algorithm>
#include <cerrno>

namespace zabs::library {

bool CancellableSource::stop_asked() {
  // After its first nonzero answer the hook is not called again.
  if (!cancelled_ && cancel_(context_) != 0) cancelled_ = true;
  return cancelled_;
}

long CancellableSource::read(char* into, std::size_t capacity, int& error) {
  if (stop_asked()) {
    error = ECANCELED;
    return -1;
  }
  if (waitable_ != nullptr) {
    while (!waitable_->wait(kCancelWait)) {
      if (stop_asked()) {
        error = ECANCELED;
        return -1;
      }
    }
  }
  return source_.read(into, std::min(capacity, kCancelBlock), error);
}

Outcome CancellableSource::outcome(Outcome outcome) const {
  if (cancelled_ && outcome.status == ZABS_READ_ERROR) {
    outcome.status = ZABS_CANCELLED;
    outcome.error = 0;
  }
  return outcome;
}

}  // namespace zabs::library
