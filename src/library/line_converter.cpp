/*
 * Passes each line through convert_padded_line, either straight into the buffered output or, when
 * the handler has a record callback, into a reusable line buffer that a zabs_record then points
 * to. Values and the line count carry over between lines. A failure is kept in outcome_ and
 * reported as false, after which no further line may be converted; finish_output flushes what is
 * left unless a write failed.
 */
#include "line_converter.h"

#include <algorithm>
#include <cstring>

#include "boundary.h"
#include "record_line.h"

namespace zabs::library {

static_assert(LineWriter<LineOutput>);

Status LineOutput::reserve(std::size_t count, char*& room) {
  if (capacity_ - used_ < count) {
    // Doubling keeps copies few, and the second term covers one large request: from empty, 10
    // bytes give max(0, 74) = 74; once those are full, one more gives max(148, 139) = 148.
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
  // Empty text can leave room null, which memcpy must not be given even for a size of 0.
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
  outcome_.lines = lines_;
  return false;
}

bool LineConverter::convert(std::string_view line) {
  // Counted before the conversion, so that the outcome stored by stop includes the failing line.
  ++lines_;
  if (handler_.record != nullptr) return convert_to_record(line);
  const Status status = observer_ != nullptr ? convert_padded_line(line, output_, settings_, values_, *observer_)
                                             : convert_padded_line(line, output_, settings_, values_);
  return status.is_ok() || stop(status);
}

bool LineConverter::convert_to_record(std::string_view line) {
  zabs_record record{};
  record.size = sizeof record;
  record.line = lines_;
  line_output_.clear();
  // The record's fields, as the line's steps give them.
  struct Fill {
    zabs_record& fields;
    void comment(std::string_view text) {
      fields.kind = ZABS_COMMENT;
      fields.text = text.data();
      fields.text_size = text.size();
    }
    void record(double abscissa, double magnitude, std::string_view trailing) {
      fields.kind = ZABS_RECORD;
      fields.abscissa = abscissa;
      fields.magnitude = magnitude;
      fields.text = trailing.data();
      fields.text_size = trailing.size();
    }
  };
  Status status = convert_padded_line(line, line_output_, settings_, values_, Fill{record});
  if (!status.is_ok()) return stop(status);
  if (record.kind == 0) return true;  // a blank line
  // Taken only now, since growth during the conversion can move the buffer; the next line
  // overwrites it.
  const std::string_view text = line_output_.text();
  record.output = text.data();
  record.output_size = text.size();
  if (handler_.write != nullptr) {
    status = output_.write(text);
    if (status.is_ok() && handler_.flush_lines != 0) status = output_.flush();
    if (!status.is_ok()) return stop(status);
  }
  // Comes after the write, so a line whose callback asks to stop has already gone to the output.
  if (handler_.record(handler_.context, &record) != 0) {
    outcome_ = outcome_of(ZABS_STOPPED);
    outcome_.lines = lines_;
    return false;
  }
  return true;
}

}  // namespace zabs::library
