// Runs of the conversion with injected faults, to compare the conversion by
// threads with the line-by-line one: a source that delivers its bytes in
// pieces and may fail part way, a sink that fills up, and what a run left.
// Shared by the unit tests and the fuzz target.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "conversion.h"
#include "parallel_conversion.h"
#include "byte_streams.h"
#include "text_output.h"

namespace zabs_test {

constexpr std::size_t kNever = std::string::npos;

// Delivers its bytes in reads of at most `piece` bytes; with `fail_at`, the
// bytes before that position, and then every read fails with EIO.
class PiecewiseSource final : public zabs::ByteSource {
 public:
  PiecewiseSource(std::string_view bytes, std::size_t piece, std::size_t fail_at = kNever)
      : bytes_(bytes), piece_(piece), fail_at_(fail_at) {}
  long read(char* into, std::size_t capacity, int& error) override {
    std::size_t count = std::min({capacity, piece_, bytes_.size() - at_});
    if (fail_at_ != kNever) {
      if (at_ == fail_at_) {
        error = EIO;
        return -1;
      }
      count = std::min(count, fail_at_ - at_);
    }
    bytes_.copy(into, count, at_);
    at_ += count;
    return static_cast<long>(count);
  }

 private:
  std::string_view bytes_;
  std::size_t piece_;
  std::size_t fail_at_;
  std::size_t at_ = 0;
};

// Keeps what it is given up to `limit` bytes in all, then fails with ENOSPC,
// keeping the part of the failing write that fitted, as a full disk does.
class LimitedSink final : public zabs::ByteSink {
 public:
  explicit LimitedSink(std::size_t limit = kNever) : limit_(limit) {}
  int write(const char* bytes, std::size_t count) override {
    const std::size_t room = limit_ - std::min(limit_, text.size());
    text.append(bytes, std::min(count, room));
    return count > room ? ENOSPC : 0;
  }
  std::string text;

 private:
  std::size_t limit_;
};

struct Faults {
  std::size_t read_piece = 1 << 20;
  std::size_t fail_read_at = kNever;
  std::size_t fail_write_at = kNever;
};

// What a conversion left: the bytes written, the conversion's status and the
// final flush's (as the run driver flushes after it).
struct Outcome {
  std::string text;
  zabs::Status status;
  zabs::Status flushed;
  std::uint64_t lines = 0;  // the input lines taken: at a stop, its line
};

// Converts `input` as the run driver does, into an output of 64 bytes so
// that its blocks leave often.
inline Outcome convert(std::string_view input, zabs::RunSettings settings, const zabs::ParallelPlan& plan,
                       const Faults& faults) {
  PiecewiseSource source(input, faults.read_piece, faults.fail_read_at);
  LimitedSink sink(faults.fail_write_at);
  Outcome outcome;
  {
    zabs::TextOutput output(sink, false, 64);
    outcome.status = zabs::convert_input(source, output, settings, plan, outcome.lines);
    if (outcome.status.code() != zabs::Status::Code::write_error) outcome.flushed = output.flush();
  }
  outcome.text = sink.text;
  return outcome;
}

// A plan that cuts inputs into chunks of `chunk` bytes on `threads` threads,
// with room for `output` bytes per chunk, and reads ahead only a few bytes,
// in reads of any size.
inline zabs::ParallelPlan small_plan(unsigned threads, std::size_t chunk, std::size_t output) {
  zabs::ParallelPlan plan = zabs::default_plan(threads);
  plan.chunk_bytes = chunk;
  plan.output_bytes = output;
  plan.read_ahead_bytes = 4;
  plan.large_read = 1;
  return plan;
}

inline bool failed_write(const Outcome& outcome) {
  return outcome.status.code() == zabs::Status::Code::write_error ||
         outcome.flushed.code() == zabs::Status::Code::write_error;
}

// Whether two runs ended alike. A write error may be met earlier by one of
// them, depending on how its writes are grouped (and then a failure that
// the other met while its bytes were still buffered goes unseen): then only
// the write failure itself must agree. Otherwise the lines taken agree as
// well: at a floating-point stop, its line.
inline bool same_ending(const Outcome& a, const Outcome& b) {
  if (failed_write(a) || failed_write(b)) return failed_write(a) && failed_write(b);
  return a.status.code() == b.status.code() && a.status.detail() == b.status.detail() && a.lines == b.lines;
}

inline std::string describe(const Outcome& outcome) {
  return "status " + std::to_string(static_cast<int>(outcome.status.code())) + "/" +
         std::to_string(outcome.status.detail()) + ", " + std::to_string(outcome.text.size()) + " bytes, " +
         std::to_string(outcome.lines) + " lines";
}

}  // namespace zabs_test
