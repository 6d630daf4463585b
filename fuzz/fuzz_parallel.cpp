// The conversion by threads against the line-by-line conversion, on
// arbitrary bytes cut into small chunks: the same output, byte for byte, and
// the same ending, with and without generated abscissas, with reads in
// pieces, a failing read and a full output. The first bytes choose:
//   0: generated abscissas and their step and start
//   1: chunk size (1 to 64) and thread count (2 to 4)
//   2: a chunk's output room (a small one leaves lines to the commit)
//   3: read piece size (1 to 64) and which faults happen
//   4, 5: where the faults happen
//   6: whether the rest is the input itself or picks its lines (below), and
//      which kinds of line it may pick
#include <cfloat>
#include <cstdint>
#include <string>
#include <string_view>

#include "parallel_conversion.h"
#include "fuzz_support.h"
#include "support/differential.h"

using zabs_fuzz::require;

namespace {

constexpr double kSteps[] = {0.0, 0.5, -1.25, 1e-300, 1e300, DBL_MAX};
constexpr std::size_t kChoiceBytes = 7;

// Lines of the shapes whose values carry over for long: each byte picks a
// kind among those that `kinds` allows (two columns, one column, three, a
// stretch of blank or field-less lines, a comment, a stop) and its numbers.
// Without three columns the imaginary part is never supplied, and without
// two neither is the real part.
std::string shaped_lines(std::string_view bytes, unsigned kinds) {
  std::string input;
  for (unsigned char b : bytes) {
    const std::string number = std::to_string(b >> 3) + (b & 4 ? ".5" : "");
    switch ((b & 7) % 6) {
      case 0: if (kinds & 1) input += number + " " + std::to_string(b & 3) + "\n"; break;
      case 1: if (kinds & 2) input += number + "\n"; break;
      case 2: if (kinds & 4) input += number + " 3 " + std::to_string(b >> 5) + "\n"; break;
      case 3: input.append(b >> 3, (kinds & 8) ? '\n' : ' ').append("\n"); break;
      case 4: input += (kinds & 16) ? "; c\n" : "x\n"; break;
      case 5: if (kinds & 32) input += (b & 8) ? "1 -NAN\n" : "2 1e200 1e200\n"; break;
    }
  }
  return input;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kChoiceBytes) return 0;
  zabs::RunSettings settings;
  settings.auto_abscissa = (data[0] & 1) != 0;
  settings.step = kSteps[(data[0] >> 1) % 6];
  settings.start = kSteps[(data[0] >> 4) % 6];
  const std::string_view rest(reinterpret_cast<const char*>(data + kChoiceBytes), size - kChoiceBytes);
  const std::string shaped = (data[6] & 1) != 0 ? shaped_lines(rest, data[6] >> 1) : std::string();
  const std::string_view input = (data[6] & 1) != 0 ? std::string_view(shaped) : rest;

  const std::size_t chunk = 1 + (data[1] & 63);
  const unsigned threads = 2 + (data[1] >> 6) % 3;
  const std::size_t output = (data[2] & 1) != 0 ? 1 + ((data[2] >> 1) & 31) : 4096;
  const zabs::ParallelPlan plan = zabs_test::small_plan(threads, chunk, output);

  zabs_test::Faults faults;
  faults.read_piece = 1 + (data[3] & 63);
  const std::size_t position = data[4] | static_cast<std::size_t>(data[5]) << 8;
  if ((data[3] & 64) != 0) faults.fail_read_at = position % (input.size() + 1);
  if ((data[3] & 128) != 0) faults.fail_write_at = position % (2 * input.size() + 64);

  const zabs_test::Outcome expected = zabs_test::convert(input, settings, zabs::default_plan(1), faults);
  const zabs_test::Outcome got = zabs_test::convert(input, settings, plan, faults);
  require(got.text == expected.text, "the same output as line by line", got.text);
  require(zabs_test::same_ending(got, expected), "the same ending as line by line",
          zabs_test::describe(got) + " against " + zabs_test::describe(expected));
  return 0;
}
