// The C interface's stream against the line-by-line conversion: arbitrary
// bytes fed in pieces of arbitrary sizes, with and without a record
// callback, give the bytes and the ending of convert_text, and the records
// handed out are the output's lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "conversion.h"
#include "fuzz_support.h"
#include "zabs/zabs.h"

using zabs_fuzz::require;

namespace {

struct Collected {
  std::string written, recorded;
};

int write_bytes(void* context, const char* bytes, size_t size) {
  static_cast<Collected*>(context)->written.append(bytes, size);
  return 0;
}

int take_record(void* context, const zabs_record* record) {
  static_cast<Collected*>(context)->recorded.append(record->output, record->output_size);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte: generated abscissas, a record callback, the largest piece.
  const unsigned control = data[0], seed = data[1];
  const std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);
  const zabs_settings settings{static_cast<int>(control & 1), 0.5, 3.0, 1, nullptr, nullptr};
  const zabs::ConversionResult expected =
      zabs::convert_text(input, zabs::RunSettings{(control & 1) != 0, 0.5, 3.0});

  Collected collected;
  const bool records = (control & 2) != 0;
  const zabs_handler handler{&write_bytes, records ? &take_record : nullptr, &collected, static_cast<int>(control & 4)};
  zabs_stream* stream = zabs_stream_new(&settings, &handler);
  require(stream != nullptr, "a stream");
  const std::size_t largest = 1 + (control >> 3) * 8;
  zabs_failure failure{};
  zabs_status status = ZABS_OK;
  std::size_t at = 0, step = seed;
  while (at < input.size() && status == ZABS_OK) {
    step = step * 1103515245u + 12345u;
    const std::size_t piece = std::min<std::size_t>(1 + (step >> 16) % largest, input.size() - at);
    status = zabs_stream_feed(stream, input.data() + at, piece, &failure);
    at += piece;
  }
  if (status == ZABS_OK) status = zabs_stream_finish(stream, &failure);
  zabs_stream_free(stream);

  require(collected.written == expected.output, "the stream's bytes are the conversion's", input);
  if (records) require(collected.recorded == expected.output, "the records are the output's lines", input);
  if (expected.stop) {
    require(status == ZABS_FLOATING_POINT_STOP && failure.fault == static_cast<int>(*expected.stop),
            "the same floating-point stop", input);
    require(failure.line >= 1, "the stop names its line", input);
  } else {
    require(status == ZABS_OK, "no failure where the conversion has none", input);
  }
  return 0;
}
