// Per-call costs of the hot operations: reading a field, printing a number
// and converting one data line.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "conversion/arithmetic.h"
#include "conversion/conversion.h"
#include "conversion/number_format.h"
#include "conversion/numeric_field.h"
#include "arithmetic_benchmarks.h"

namespace zabs {
namespace {

std::vector<std::string> sample_fields() {
  return {"1000.25", "-8.42638420659e3", "0.00599", "-1.12636615498e6", "4.93434220749994e12",
          "363532", "-9.044908193849265e-6", "3.21904676792e-301", "-0.535640717", "741983"};
}

// The fields as a TextInput delivers lines: a NUL after each, then padding.
void BM_scan_number(benchmark::State& state) {
  std::vector<std::string> fields = sample_fields();
  std::vector<std::string> padded;
  for (const std::string& field : fields) padded.push_back(field + std::string(kScanPadding, '\0'));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scan_padded_number(std::string_view(padded[i].data(), fields[i].size()), 0));
    i = i + 1 == fields.size() ? 0 : i + 1;
  }
}
BENCHMARK(BM_scan_number);

void BM_format_number(benchmark::State& state) {
  std::mt19937_64 random(1);
  std::vector<double> values;
  for (int i = 0; i < 1024; ++i) {
    values.push_back(std::uniform_real_distribution<double>(-1, 1)(random) * std::pow(10.0, i % 40 - 20));
  }
  char field[kFieldRoom];
  std::size_t i = 0;
  for (auto _ : state) {
    format_number(values[i], field);
    benchmark::DoNotOptimize(field);
    i = (i + 1) & 1023;
  }
}
BENCHMARK(BM_format_number);

BENCHMARK(BM_magnitude<magnitude>)->Name("BM_magnitude");
BENCHMARK(BM_add_step<add_step>)->Name("BM_add_step");

class DiscardSink final : public ByteSink {
 public:
  int write(const char*, std::size_t) override { return 0; }
};

void BM_convert_line(benchmark::State& state) {
  DiscardSink sink;
  TextOutput output(sink);
  RunSettings settings;
  RecordValues values;
  const std::string_view line = "1001.25 -1.12636615498e6 -0.1 peak";
  const std::string padded = std::string(line) + std::string(TextInput::kLinePadding, '\0');
  for (auto _ : state) {
    benchmark::DoNotOptimize(convert_line(std::string_view(padded.data(), line.size()), output, settings, values));
  }
}
BENCHMARK(BM_convert_line);

}  // namespace
}  // namespace zabs

BENCHMARK_MAIN();
