/*
 * Gathers text in a fixed buffer and passes it to the sink in order.
 */
#include "platform/text_output.h"

#include <cstring>

namespace zabs {

TextOutput::TextOutput(ByteSink& sink, bool immediate, std::size_t capacity)
    : sink_(sink), immediate_(immediate), buffer_(new char[capacity]), capacity_(capacity) {}

void TextOutput::write(std::string_view text) {
  if (text.size() <= capacity_ - used_) {
    std::memcpy(buffer_.get() + used_, text.data(), text.size());
    used_ += text.size();
    return;
  }
  // Earlier bytes leave first to keep the order: with capacity 8 and 5 used, a 4-byte text sends
  // the 5, then is buffered.
  flush();
  if (text.size() >= capacity_) {
    // Too large to buffer: straight to the sink.
    if (int error = sink_.write(text.data(), text.size())) throw WriteFailure{error};
    return;
  }
  std::memcpy(buffer_.get(), text.data(), text.size());
  used_ = text.size();
}

void TextOutput::flush() {
  if (used_ == 0) return;
  std::size_t count = used_;
  // Reset before writing, so a throw drops these bytes instead of leaving them to be sent twice.
  used_ = 0;
  if (int error = sink_.write(buffer_.get(), count)) throw WriteFailure{error};
}

}  // namespace zabs
