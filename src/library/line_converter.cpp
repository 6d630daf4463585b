#include "line_converter.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "boundary.h"
#include "record_line.h"
#include "cancellable_source.h"
#include "line_framer.h"

namespace zabs::library {

Status LineOutput::reserve(std::size_t count, char*& room) {
  if (capacity_ - used_ < count) {
    const std::size_t grown = std::max(capacity_ * 2, used_ + count + 64);
    Array<char> larger = allocate_array<char>(grown);
    if (larger == nullptr) return Status::out_of_memory();
    if (used_ > 0) std::memcpy(larger.get(), buffer_.get(), used_);
    buffer_ = std::move(larger);
    capacity_ = grown;
  }
  room = buffer_.get() + used_;
  return Status::ok();
}

Status LineOutput::write(std::string_view text) {
  char* room = nullptr;
  if (Status status = reserve(text.size(), room); !status.is_ok()) return status;
  if (!text.empty()) std::memcpy(room, text.data(), text.size());
  used_ += text.size();
  return Status::ok();
}

void finish_output(TextOutput& output, Outcome& outcome) {
  if (outcome.status == ZABS_WRITE_ERROR) return;
  const Status flushed = output.flush();
  if (flushed.is_ok()) return;
  if (outcome.is_ok()) {
    outcome = outcome_of(flushed);
  } else {
    outcome.later_write_error = flushed.detail();
  }
}

LineConverter::LineConverter(const zabs_settings& settings, const zabs_handler& handler)
    : handler_(handler), sink_(handler_), output_(sink_, handler.flush_lines != 0), settings_(run_settings(settings)) {}

bool LineConverter::stop(Status status) {
  outcome_ = outcome_of(status);
  if (status.code() == Status::Code::floating_point_stop) outcome_.line = lines_;
  return false;
}

bool LineConverter::convert(std::string_view line) {
  ++lines_;
  if (handler_.record != nullptr) return convert_to_record(line);
  const Status status = convert_padded_line(line, output_, settings_, values_);
  return status.is_ok() || stop(status);
}

bool LineConverter::convert_to_record(std::string_view line) {
  zabs_record record{};
  record.line = lines_;
  line_output_.clear();
  Status status;
  switch (classify_line(line)) {
    case LineKind::blank: return true;
    case LineKind::comment:
      record.kind = ZABS_COMMENT;
      record.text = line.data();
      record.text_size = line.size();
      status = write_comment(line_output_, line);
      break;
    case LineKind::data: {
      const std::string_view trailing = read_data_line(line, values_, settings_);
      record.magnitude = magnitude(values_.real, values_.imag);
      if (FloatingPointError code; line_fault(values_, settings_, record.magnitude, code)) {
        return stop(stop_status(code));
      }
      record.kind = ZABS_RECORD;
      record.abscissa = values_.abscissa;
      record.text = trailing.data();
      record.text_size = trailing.size();
      status = write_record(line_output_, record.abscissa, record.magnitude, trailing);
      break;
    }
  }
  if (!status.is_ok()) return stop(status);
  const std::string_view text = line_output_.text();
  record.output = text.data();
  record.output_size = text.size();
  if (handler_.write != nullptr) {
    status = output_.write(text);
    if (status.is_ok() && handler_.flush_lines != 0) status = output_.flush();
    if (!status.is_ok()) return stop(status);
  }
  if (handler_.record(handler_.context, &record) != 0) {
    outcome_ = outcome_of(ZABS_STOPPED);
    return false;
  }
  return true;
}

std::uint64_t locate_stop(ByteSource& given, const zabs_settings& settings) {
  // A cancel hook that says stop leaves the line unknown.
  std::optional<CancellableSource> cancellable;
  if (settings.cancel != nullptr) cancellable.emplace(given, settings, nullptr);
  ByteSource& source = cancellable ? static_cast<ByteSource&>(*cancellable) : given;
  const zabs_handler nowhere{};
  LineConverter converter(settings, nowhere);
  LineFramer framer;
  if (!framer.allocate()) return 0;
  auto on_line = [&](std::string_view line) { return converter.convert(line); };
  char block[16 * 1024];
  for (;;) {
    int error = 0;
    const long got = source.read(block, sizeof block, error);
    if (got < 0) return 0;
    if (got == 0) {
      framer.finish(on_line);
      break;
    }
    if (!framer.feed(std::string_view(block, static_cast<std::size_t>(got)), on_line) || framer.ended()) break;
  }
  return converter.outcome().status == ZABS_FLOATING_POINT_STOP ? converter.outcome().line : 0;
}

}  // namespace zabs::library
