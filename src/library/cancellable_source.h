// The cancel hook of a conversion, as a ByteSource around its input: each
// read first asks the hook and takes at most kCancelBlock bytes, so that the
// hook is asked at least once every 64 KiB taken; a file that may block (a
// FIFO, pipe, socket or terminal) is first waited on kCancelWait ms at a
// time, the hook asked after each wait. Once the hook says stop, every read
// fails, which ends the conversion as a failed read ends it: after the
// whole lines read before it. Reads happen one at a time (a conversion on
// threads hands reading from thread to thread), so the hook is never asked
// from two threads at once.
#pragma once

#include <cstddef>

#include "byte_streams.h"
#include "outcome.h"
#include "zabs/zabs.h"

namespace zabs::library {

constexpr std::size_t kCancelBlock = 64 * 1024;
constexpr int kCancelWait = 100;

// An input whose reads may block, waited on before each read.
class InputWait {
 public:
  // False when no input came within `milliseconds`; true when a read
  // would not block (input, its end, or a failure that the read reports).
  virtual bool wait(int milliseconds) = 0;

 protected:
  ~InputWait() = default;
};

class CancellableSource final : public ByteSource {
 public:
  // `waitable`, when not null, waits for `source`'s input.
  // REQUIRES: settings.cancel is not null.
  CancellableSource(ByteSource& source, const zabs_settings& settings, InputWait* waitable)
      : source_(source), cancel_(settings.cancel), context_(settings.cancel_context), waitable_(waitable) {}

  long read(char* into, std::size_t capacity, int& error) override;
  // True once the hook has said stop.
  bool cancelled() const { return cancelled_; }
  // `outcome`, or ZABS_CANCELLED for the failed read that the hook caused.
  Outcome outcome(Outcome outcome) const;

 private:
  bool stop_asked();

  ByteSource& source_;
  zabs_cancel_fn cancel_;
  void* context_;
  InputWait* waitable_;
  bool cancelled_ = false;
};

}  // namespace zabs::library
