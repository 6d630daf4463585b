// The C interface against the line-by-line conversion, fed as a hostile
// caller would: arbitrary bytes (NULs among them) in pieces of arbitrary
// sizes, with and without a record callback, give the bytes and the ending
// of convert_text, and the records handed out are the output's lines; a
// callback that calls into its own stream is refused and harms nothing; a
// reader that fails or misreports its count ends the conversion with a read
// error (EIO) or an invalid argument after a prefix of the output; any NaN
// bit pattern as a part, start or step is the plain NaN of its sign, on the
// threads as line by line; a message exists for any status. The first
// bytes choose:
//   0: generated abscissas, a record callback, a line at a time, the
//      largest piece
//   1: the pieces' sizes, when the callbacks call back in, the chunks'
//      size and threads
//   2: how the reader ends and after how many reads
//   3..10: a NaN's bits (the exponent is set, the fraction made nonzero)
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "boundary.h"
#include "conversion.h"
#include "fuzz_support.h"
#include "parallel_conversion.h"
#include "support/differential.h"
#include "zabs/zabs.h"

using zabs_fuzz::require;

namespace {

constexpr std::size_t kChoiceBytes = 11;
constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
constexpr std::uint64_t kPlainNaN = 0x7FF8000000000000;

double from_bits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::uint64_t bits_of(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

struct Collected {
  std::string written, recorded;
  zabs_stream* stream = nullptr;
  unsigned call_back_every = 0;  // 0: never
  unsigned calls = 0;
};

// Calls into the stream from its own callback now and then: refused.
void call_back_in(Collected& self) {
  if (self.stream == nullptr || self.call_back_every == 0 || ++self.calls % self.call_back_every != 0) return;
  const zabs_status status = self.calls % 2 ? zabs_stream_feed(self.stream, "1 2 3\n", 6, nullptr)
                                            : zabs_stream_finish(self.stream, nullptr);
  require(status == ZABS_INVALID_ARGUMENT, "a callback's call into its stream is refused");
}

int write_bytes(void* context, const char* bytes, size_t size) {
  auto& self = *static_cast<Collected*>(context);
  self.written.append(bytes, size);
  call_back_in(self);
  return 0;
}

int take_record(void* context, const zabs_record* record) {
  auto& self = *static_cast<Collected*>(context);
  self.recorded.append(record->output, record->output_size);
  call_back_in(self);
  return 0;
}

// A reader that hands out the input in pieces and, after `reads` of them,
// ends it with a failure or a count it cannot have read.
struct Reader {
  std::string_view input;
  std::size_t at = 0;
  unsigned reads;
  unsigned ending;  // 0: the input's end; 1: -1 with no error; 2: -1 with EIO; 3: beyond the capacity; 4: below -1
  std::size_t piece;
};

long hostile_read(void* context, char* buffer, size_t capacity, int* error) {
  auto& self = *static_cast<Reader*>(context);
  if (self.reads > 0 || self.ending == 0) {
    if (self.reads > 0) --self.reads;
    std::size_t count = self.input.size() - self.at;
    if (count > capacity) count = capacity;
    if (count > self.piece) count = self.piece;
    std::memcpy(buffer, self.input.data() + self.at, count);
    self.at += count;
    if (count > 0 || self.ending == 0) return static_cast<long>(count);
  }
  switch (self.ending) {
    case 1: return -1;
    case 2: *error = EIO; return -1;
    case 3: return static_cast<long>(capacity + 1 + self.piece);
    default: return -2 - static_cast<long>(self.piece % 5);
  }
}

bool is_prefix(const std::string& part, const std::string& whole) { return whole.compare(0, part.size(), part) == 0; }

void check_ending(zabs_status status, const zabs_failure& failure, const zabs::ConversionResult& expected,
                  std::string_view input) {
  if (expected.stop) {
    require(status == ZABS_FLOATING_POINT_STOP && failure.fault == static_cast<int>(*expected.stop),
            "the same floating-point stop", input);
  } else {
    require(status == ZABS_OK, "no failure where the conversion has none", input);
  }
}

// A stream fed in pieces, as the caller would.
void check_stream(std::string_view input, const zabs_settings& settings, const zabs::ConversionResult& expected,
                  unsigned control, unsigned sizes) {
  Collected collected;
  const bool records = (control & 2) != 0;
  const zabs_handler handler{&write_bytes, records ? &take_record : nullptr, &collected,
                             static_cast<int>(control & 4)};
  zabs_stream* stream = zabs_stream_new(&settings, &handler);
  require(stream != nullptr, "a stream");
  collected.stream = stream;
  collected.call_back_every = sizes >> 5;
  const std::size_t largest = 1 + (control >> 3) * 8;
  zabs_failure failure{};
  zabs_status status = ZABS_OK;
  std::size_t at = 0, step = sizes;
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
  check_ending(status, failure, expected, input);
  if (expected.stop) require(failure.line >= 1, "the stop names its line", input);
}

void check_reader(std::string_view input, const zabs_settings& settings, const zabs::ConversionResult& expected,
                  unsigned control, unsigned reading) {
  Reader reader{input, 0, reading >> 3, reading % 5, 1 + (control >> 3) * 8};
  Collected collected;
  const zabs_handler handler{&write_bytes, (control & 2) != 0 ? &take_record : nullptr, &collected, 0};
  zabs_failure failure{};
  const zabs_status status = zabs_convert_reader(&hostile_read, &reader, &settings, &handler, &failure);
  require(is_prefix(collected.written, expected.output), "a reader's failure leaves a prefix of the output", input);
  if (status == ZABS_FLOATING_POINT_STOP || status == ZABS_OK) {
    check_ending(status, failure, expected, input);
    require(collected.written == expected.output, "the whole output with the ending", input);
    return;
  }
  if (reader.ending == 1 || reader.ending == 2) {
    require(status == ZABS_READ_ERROR && failure.error == EIO, "a failed read is EIO", input);
  } else {
    require(status == ZABS_INVALID_ARGUMENT, "an impossible count is refused", input);
  }
}

// Any NaN is the plain NaN of its sign: in the number functions, and as the
// settings' start or step, on the threads and line by line alike.
void check_nan(std::string_view input, std::uint64_t bits, unsigned control, unsigned sizes) {
  bits |= 0x7FF0000000000000;
  if ((bits & 0x000FFFFFFFFFFFFF) == 0) bits |= 1;
  const double nan = from_bits(bits), plain = from_bits(kPlainNaN | (bits & kSign));
  for (int i = 0; i < 3; ++i) {
    // The other operand: a number, the NaN itself, or -0.
    const double other = i == 0 ? 3.0 : i == 1 ? nan : -0.0, plain_other = i == 1 ? plain : other;
    double got = 0, want = 0;
    int got_fault = 0, want_fault = 0;
    const zabs_status a = zabs_magnitude(nan, other, &got, &got_fault);
    const zabs_status b = zabs_magnitude(plain, plain_other, &want, &want_fault);
    require(a == b && (a != ZABS_OK || bits_of(got) == bits_of(want)) && got_fault == want_fault,
            "a NaN part is the plain NaN of its sign");
    const zabs_status c = zabs_next_abscissa(other, nan, &got, &got_fault);
    const zabs_status d = zabs_next_abscissa(plain_other, plain, &want, &want_fault);
    require(c == d && (c != ZABS_OK || bits_of(got) == bits_of(want)), "a NaN step is the plain NaN of its sign");
  }

  // As the settings' start or step, taken in at the boundary as every
  // conversion takes them: line by line through the C interface, and in
  // small chunks on threads.
  const bool as_start = (control & 1) != 0;
  const zabs::RunSettings plain_run = as_start ? zabs::RunSettings{true, 0.5, plain} : zabs::RunSettings{true, plain, 1.0};
  const zabs::ConversionResult expected = zabs::convert_text(input, plain_run);
  zabs_settings settings = ZABS_SETTINGS_INIT;
  settings.auto_abscissa = 1;
  settings.start = as_start ? nan : 1.0;
  settings.step = as_start ? 0.5 : nan;
  settings.threads = 1;
  std::string output;
  const zabs_handler handler{[](void* context, const char* bytes, size_t size) {
                               static_cast<std::string*>(context)->append(bytes, size);
                               return 0;
                             },
                             nullptr, &output, 0};
  zabs_failure failure{};
  const zabs_status status = zabs_convert(input.data(), input.size(), &settings, &handler, &failure);
  require(output == expected.output, "a NaN start or step gives the plain NaN's bytes", input);
  check_ending(status, failure, expected, input);

  const zabs::ParallelPlan plan = zabs_test::small_plan(2 + sizes % 3, 1 + (sizes & 63), 4096);
  const zabs_test::Outcome threaded =
      zabs_test::convert(input, zabs::library::run_settings(settings), plan, zabs_test::Faults{});
  require(threaded.text == expected.output, "the same bytes on threads", input);
  require(expected.stop ? threaded.status.code() == zabs::Status::Code::floating_point_stop &&
                              threaded.status.detail() == static_cast<int>(*expected.stop)
                        : threaded.status.is_ok(),
          "the same ending on threads", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kChoiceBytes) return 0;
  const unsigned control = data[0], sizes = data[1], reading = data[2];
  std::uint64_t nan_bits = 0;
  std::memcpy(&nan_bits, data + 3, sizeof nan_bits);
  const std::string_view input(reinterpret_cast<const char*>(data + kChoiceBytes), size - kChoiceBytes);
  zabs_settings settings = ZABS_SETTINGS_INIT;
  settings.auto_abscissa = static_cast<int>(control & 1);
  settings.step = 0.5;
  settings.start = 3.0;
  settings.threads = 1;
  const zabs::ConversionResult expected = zabs::convert_text(input, zabs::RunSettings{(control & 1) != 0, 0.5, 3.0});

  check_stream(input, settings, expected, control, sizes);
  check_reader(input, settings, expected, control, reading);
  check_nan(input, nan_bits, control, sizes);

  // A message for any status, also outside the enum.
  zabs_failure failure{};
  const int status = static_cast<int>(nan_bits);
  std::memcpy(&failure.status, &status, sizeof status);
  failure.later_write_error = static_cast<int>(nan_bits >> 32) & 0xFF;
  char message[256];
  const size_t length = zabs_failure_message(&failure, message, sizeof message);
  require((status == ZABS_OK) == (length == 0), "a message for every failure");
  return 0;
}
