#include "text_output.h"

#include <cstring>

namespace zabs {

TextOutput::TextOutput(ByteSink& sink, bool immediate, std::size_t capacity)
    : sink_(sink),
      immediate_(immediate),
      buffer_(capacity > 0 ? allocate_array<char>(capacity) : nullptr),
      capacity_(capacity) {
  // Without a buffer every write goes straight to the sink, and reserving
  // room fails.
  if (buffer_ == nullptr) capacity_ = 0;
}

Status TextOutput::write(std::string_view text) {
  if (text.size() <= capacity_ - used_) {
    if (!text.empty()) std::memcpy(buffer_.get() + used_, text.data(), text.size());
    used_ += text.size();
    return Status::ok();
  }
  if (Status status = flush(); !status.is_ok()) return status;
  if (text.size() >= capacity_) {
    // Too large to buffer: straight to the sink.
    if (int error = sink_.write(text.data(), text.size())) return Status::write_error(error);
    return Status::ok();
  }
  std::memcpy(buffer_.get(), text.data(), text.size());
  used_ = text.size();
  return Status::ok();
}

Status TextOutput::end_line() {
  char* room = nullptr;
  if (Status status = reserve(1, room); !status.is_ok()) return status;
  *room = '\n';
  return commit_line(1);
}

Status TextOutput::flush() {
  if (used_ == 0) return Status::ok();
  const std::size_t count = used_;
  used_ = 0;  // dropped whatever the sink makes of them
  if (int error = sink_.write(buffer_.get(), count)) return Status::write_error(error);
  return Status::ok();
}

}  // namespace zabs
