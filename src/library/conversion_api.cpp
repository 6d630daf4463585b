// The conversion functions of the C interface that need no file system:
// whole buffers, readers, streams fed in pieces, and the version.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "boundary.h"
#include "conversion.h"
#include "parallel_conversion.h"
#include "line_converter.h"
#include "line_framer.h"
#include "guarded.h"
#include "outcome.h"
#include "processors.h"
#include "convert_source.h"
#include "sized_struct.h"
#include "read_ahead.h"
#include "record_chunks.h"
#include "array.h"
#include "byte_streams.h"
#include "text_output.h"
#include "zabs/zabs.h"

using zabs::ByteSource;
using zabs::MemorySource;
using zabs::RunSettings;
using zabs::TextOutput;
using zabs::library::guarded;
using zabs::library::HandlerSink;
using zabs::library::LineConverter;
using zabs::LineFramer;
using zabs::library::Outcome;
using zabs::library::outcome_of;
using zabs::library::report;
using zabs::library::take_in;

struct zabs_stream {
  zabs_stream(const zabs_settings& settings, const zabs_handler& given) : handler(given), converter(settings, handler) {}

  zabs_handler handler;
  LineConverter converter;  // refers to handler
  LineFramer framer;
  bool finished = false;
  bool busy = false;  // a feed or finish is under way: a callback's call into it is refused
};

namespace {

// The reads of a line-by-line conversion with a record callback.
constexpr std::size_t kReadBlock = 128 * 1024;

// A ByteSource over a caller's read callback, whose results are checked
// where they enter: a failure without an error number is EIO, and a count
// beyond the capacity or below -1 ends the input as a failed read that the
// conversion reports as ZABS_INVALID_ARGUMENT (refused()).
class CallbackSource final : public ByteSource {
 public:
  CallbackSource(zabs_read_fn read, void* context) : read_(read), context_(context) {}
  long read(char* into, std::size_t capacity, int& error) override {
    error = 0;
    const ptrdiff_t got = read_(context_, into, capacity, &error);
    if (got >= 0 && static_cast<std::size_t>(got) <= capacity) return static_cast<long>(got);
    if (got == -1) {
      if (error == 0) error = EIO;
      return -1;
    }
    refused_ = true;
    error = EINVAL;
    return -1;
  }
  bool refused() const { return refused_; }

 private:
  zabs_read_fn read_;
  void* context_;
  bool refused_ = false;
};

// Converts `source` in chunks on the settings' threads, or line by line,
// into the handler's write callback (no record callback).
Outcome convert_blocks(ByteSource& source, const zabs_settings& settings, const zabs_handler& handler) {
  HandlerSink sink(handler);
  TextOutput output(sink, handler.flush_lines != 0);
  RunSettings run = zabs::library::run_settings(settings);
  std::uint64_t lines = 0;
  Outcome outcome = outcome_of(convert_input(source, output, run, zabs::library::conversion_threads(settings), lines));
  outcome.lines = lines;
  finish_output(output, outcome);
  return outcome;
}

// The lines of `stream` that `piece` finishes; false once it has stopped.
bool feed_stream(zabs_stream& stream, std::string_view piece) {
  auto on_line = [&](std::string_view line) { return stream.converter.convert(line); };
  // A false from the framer has two causes. If the converter refused a line, its outcome already
  // holds the reason; if that outcome is still ok, the framer itself failed, and its status is
  // handed to the converter so that one outcome describes the stream.
  if (!stream.framer.feed(piece, on_line) && stream.converter.outcome().is_ok()) {
    stream.converter.fail(outcome_of(stream.framer.status()));
  }
  return stream.converter.outcome().is_ok();
}

// Ends `stream`'s input and hands out its output, once.
void finish_stream(zabs_stream& stream) {
  if (stream.finished) return;
  // Set before any work, so a second call does nothing and output is not handed out twice.
  stream.finished = true;
  // The framer's remaining line is converted only if nothing has failed, but converter.finish()
  // runs either way, so that output made before a failure still gets out.
  if (stream.converter.outcome().is_ok()) {
    stream.framer.finish([&](std::string_view line) { return stream.converter.convert(line); });
  }
  stream.converter.finish();
}

// Marks a stream busy for the length of a call into it.
class Busy {
 public:
  explicit Busy(zabs_stream& stream) : stream_(stream) { stream_.busy = true; }
  ~Busy() { stream_.busy = false; }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  zabs_stream& stream_;
};

// The caller's settings and handler, read within their sizes; false when
// either is null or too small.
bool take_in_both(const zabs_settings* given_settings, const zabs_handler* given_handler, zabs_settings& settings,
                  zabs_handler& handler) {
  return take_in(given_settings, settings) && take_in(given_handler, handler);
}

// A write callback that gathers the output in one buffer from malloc.
struct GrowingBuffer {
  char* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
  bool short_of_memory = false;

  static int write(void* context, const char* bytes, std::size_t count) {
    auto& self = *static_cast<GrowingBuffer*>(context);
    if (self.capacity - self.size < count) {
      // Takes the larger of double the capacity and the exact need. A first write of 100 bytes
      // allocates 100; a further 30 need 130, so the capacity becomes 200.
      std::size_t grown = self.capacity * 2 > self.size + count ? self.capacity * 2 : self.size + count;
      void* larger = grown >= self.size ? std::realloc(self.data, grown) : nullptr;
      // A failed realloc leaves the old block valid, so `data` and `size` still describe the
      // output gathered so far. The flag lets zabs_convert_to_buffer tell this ENOMEM from a real
      // write error.
      if (larger == nullptr) {
        self.short_of_memory = true;
        return ENOMEM;
      }
      self.data = static_cast<char*>(larger);
      self.capacity = grown;
    }
    std::memcpy(self.data + self.size, bytes, count);
    self.size += count;
    return 0;
  }
};

}  // namespace

namespace zabs::library {

namespace {

// Converts `source` line by line for a handler with a record callback.
Outcome convert_to_records(ByteSource& source, const zabs_settings& settings, const zabs_handler& handler) {
  zabs_stream stream(settings, handler);
  Array<char> block = allocate_array<char>(kReadBlock);
  if (block == nullptr || !stream.framer.allocate()) return outcome_of(ZABS_OUT_OF_MEMORY);
  for (;;) {
    int error = 0;
    const long got = source.read(block.get(), kReadBlock, error);
    if (got < 0) {
      // The line that the failed read leaves unfinished is dropped.
      stream.converter.fail(outcome_of(Status::read_error(error)));
      stream.finished = true;
      stream.converter.finish();
      break;
    }
    if (got == 0 || !feed_stream(stream, std::string_view(block.get(), static_cast<std::size_t>(got))) ||
        stream.framer.ended()) {
      finish_stream(stream);
      break;
    }
  }
  return stream.converter.outcome();
}

// Whether records for `handler` may be converted on several threads: the
// settings give more than one, and lines need not be written one by one.
bool records_on_threads(const zabs_settings& settings, const zabs_handler& handler) {
  return handler.flush_lines == 0 && conversion_threads(settings) > 1;
}

Outcome convert_uncancelled(ByteSource& source, const zabs_settings& settings, const zabs_handler& handler) {
  if (handler.record == nullptr) return convert_blocks(source, settings, handler);
  if (!records_on_threads(settings, handler)) return convert_to_records(source, settings, handler);
  ReadAhead ahead(source);
  if (ahead.arrives_in_large_blocks(kRecordReadAhead, kRecordLargeRead)) {
    Outcome outcome;
    if (convert_record_chunks(ahead, settings, handler, conversion_threads(settings), outcome)) return outcome;
  }
  return convert_to_records(ahead, settings, handler);
}

}  // namespace

Outcome convert_source(ByteSource& source, const zabs_settings& settings, const zabs_handler& handler,
                       InputWait* waitable) {
  if (settings.cancel == nullptr) return convert_uncancelled(source, settings, handler);
  CancellableSource cancellable(source, settings, waitable);
  return cancellable.outcome(convert_uncancelled(cancellable, settings, handler));
}

zabs_stream* new_observed_stream(const zabs_settings& settings, const zabs_handler& handler,
                                 LineObserver& observer) {
  zabs_stream* stream = zabs_stream_new(&settings, &handler);
  if (stream != nullptr) stream->converter.observe(observer);
  return stream;
}

std::uint64_t stream_lines(const zabs_stream* stream) { return stream->converter.lines(); }

zabs_status fail_stream_input(zabs_stream* stream, int error, zabs_failure* failure) {
  return guarded(failure, [&] {
    if (stream == nullptr || stream->busy) return report(outcome_of(ZABS_INVALID_ARGUMENT), failure);
    const Busy busy(*stream);
    if (!stream->finished && stream->converter.outcome().is_ok()) {
      stream->converter.fail(outcome_of(Status::read_error(error)));
    }
    finish_stream(*stream);
    return report(stream->converter.outcome(), failure);
  });
}

}  // namespace zabs::library

extern "C" {

const char* zabs_version(void) { return ZABS_VERSION_STRING; }

int zabs_version_number(void) { return ZABS_VERSION_NUMBER; }

// The buffer from zabs_convert_to_buffer grows by realloc, so it has to be released by free, not
// by delete.
void zabs_free(void* memory) { std::free(memory); }

zabs_status zabs_convert(const char* input, size_t size, const zabs_settings* given_settings,
                         const zabs_handler* given_handler, zabs_failure* failure) {
  return guarded(failure, [&] {
    zabs_settings settings = ZABS_SETTINGS_INIT;
    zabs_handler handler = ZABS_HANDLER_INIT;
    if (!take_in_both(given_settings, given_handler, settings, handler) || (input == nullptr && size > 0)) {
      return report(outcome_of(ZABS_INVALID_ARGUMENT), failure);
    }
    const std::string_view text(input != nullptr ? input : "", size);
    if (handler.record != nullptr && settings.cancel == nullptr &&
        (size < zabs::library::kRecordReadAhead || !zabs::library::records_on_threads(settings, handler))) {
      zabs_stream stream(settings, handler);
      if (!stream.framer.allocate()) return report(outcome_of(ZABS_OUT_OF_MEMORY), failure);
      feed_stream(stream, text);
      finish_stream(stream);
      return report(stream.converter.outcome(), failure);
    }
    MemorySource source(text);
    return report(zabs::library::convert_source(source, settings, handler), failure);
  });
}

zabs_status zabs_convert_to_buffer(const char* input, size_t size, const zabs_settings* settings, char** output,
                                   size_t* output_size, zabs_failure* failure) {
  if (output == nullptr || output_size == nullptr) return report(outcome_of(ZABS_INVALID_ARGUMENT), failure);
  *output = nullptr;
  *output_size = 0;
  if (failure != nullptr && !zabs::library::acceptable<zabs_failure>(failure)) return ZABS_INVALID_ARGUMENT;
  GrowingBuffer buffer;
  zabs_handler handler = ZABS_HANDLER_INIT;
  handler.write = &GrowingBuffer::write;
  handler.context = &buffer;
  zabs_failure own = ZABS_FAILURE_INIT;
  zabs_status status = zabs_convert(input, size, settings, &handler, &own);
  if (buffer.short_of_memory && status == ZABS_WRITE_ERROR) {
    // The buffer's own shortage, not a failed write. After another failure
    // it stays its later_write_error (ENOMEM): the output is then short.
    own = zabs_failure ZABS_FAILURE_INIT;
    own.status = ZABS_OUT_OF_MEMORY;
    status = own.status;
  }
  *output = buffer.data;
  *output_size = buffer.size;
  if (failure != nullptr) zabs::library::give_out(own, failure);
  return status;
}

zabs_status zabs_convert_reader(zabs_read_fn read, void* read_context, const zabs_settings* given_settings,
                                const zabs_handler* given_handler, zabs_failure* failure) {
  return guarded(failure, [&] {
    zabs_settings settings = ZABS_SETTINGS_INIT;
    zabs_handler handler = ZABS_HANDLER_INIT;
    if (read == nullptr || !take_in_both(given_settings, given_handler, settings, handler)) {
      return report(outcome_of(ZABS_INVALID_ARGUMENT), failure);
    }
    CallbackSource source(read, read_context);
    Outcome outcome = zabs::library::convert_source(source, settings, handler);
    if (source.refused() && outcome.status == ZABS_READ_ERROR) {
      // The refused count ended the input: the caller's mistake.
      outcome.status = ZABS_INVALID_ARGUMENT;
      outcome.error = 0;
    }
    return report(outcome, failure);
  });
}

zabs_stream* zabs_stream_new(const zabs_settings* given_settings, const zabs_handler* given_handler) {
  zabs_settings settings = ZABS_SETTINGS_INIT;
  zabs_handler handler = ZABS_HANDLER_INIT;
  if (!take_in_both(given_settings, given_handler, settings, handler)) return nullptr;
  try {
    auto* stream = new (std::nothrow) zabs_stream(settings, handler);
    if (stream != nullptr && !stream->framer.allocate()) {
      delete stream;
      return nullptr;
    }
    return stream;
  } catch (...) {
    return nullptr;
  }
}

zabs_status zabs_stream_feed(zabs_stream* stream, const char* bytes, size_t size, zabs_failure* failure) {
  return guarded(failure, [&] {
    if (stream == nullptr || (bytes == nullptr && size > 0) || stream->busy) {
      return report(outcome_of(ZABS_INVALID_ARGUMENT), failure);
    }
    const Busy busy(*stream);
    if (stream->finished && stream->converter.outcome().is_ok()) {
      return report(outcome_of(ZABS_INVALID_ARGUMENT), failure);
    }
    if (!stream->finished && !feed_stream(*stream, std::string_view(bytes != nullptr ? bytes : "", size))) {
      finish_stream(*stream);  // what came before the failure is handed out
    }
    return report(stream->converter.outcome(), failure);
  });
}

zabs_status zabs_stream_finish(zabs_stream* stream, zabs_failure* failure) {
  return guarded(failure, [&] {
    if (stream == nullptr || stream->busy) return report(outcome_of(ZABS_INVALID_ARGUMENT), failure);
    const Busy busy(*stream);
    finish_stream(*stream);
    return report(stream->converter.outcome(), failure);
  });
}

double zabs_stream_next_abscissa(const zabs_stream* stream) {
  return stream != nullptr ? stream->converter.settings().start : 0.0;
}

// Freeing does not finish the stream, so a last line still held by the framer is lost unless
// zabs_stream_finish came first. Null is allowed.
void zabs_stream_free(zabs_stream* stream) { delete stream; }

}  // extern "C"
