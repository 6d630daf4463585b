// Per-call costs of the hot operations: reading a field and printing a
// number, each beside the standard library's conversion of the same data,
// finding the lines' ends, and converting one data line.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "arithmetic.h"
#include "conversion.h"
#include "number_format.h"
#include "line_feeds.h"
#include "numeric_field.h"
#include "record_line.h"
#include "arithmetic_benchmarks.h"

namespace zabs {
namespace {

// The field shapes that the scan is measured on, 1024 of each, seeded.
enum class Shape { generated, g17, e6, padded_e9 };

std::string printed_field(const char* format, int precision, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, precision, value);
  return text;
}

// A field as bench/generate_data writes them: 6 to 17 significant digits in
// fixed, exponent or integer form, and a few tiny and huge ones.
std::string generated_field(std::mt19937_64& random) {
  auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  const int form = uniform(0, 99);
  const double mantissa = std::uniform_real_distribution<double>(-1.0, 1.0)(random);
  const int digits = uniform(6, 17);
  if (form < 45) return printed_field("%.*f", std::max(0, digits - 5), mantissa * std::pow(10.0, uniform(-2, 4)));
  if (form < 85) {
    std::string text = printed_field("%.*e", digits - 1, mantissa * 9.9);
    return text.substr(0, text.find('e')) + "e" + std::to_string(uniform(-12, 12));
  }
  if (form < 95) return std::to_string(static_cast<long long>(mantissa * 1e6));
  if (form < 98) return printed_field("%.*e", digits - 1, mantissa * 1e-300);
  return printed_field("%+.*E", digits - 1, mantissa * 1e150);
}

std::vector<std::string> fields_of(Shape shape) {
  std::mt19937_64 random(static_cast<unsigned>(shape) + 1);
  std::vector<std::string> fields;
  for (int i = 0; i < 1024; ++i) {
    const double value = std::uniform_real_distribution<double>(-1, 1)(random) *
                         std::pow(10.0, static_cast<int>(random() % 40) - 20);
    switch (shape) {
      case Shape::generated: fields.push_back(generated_field(random)); break;
      case Shape::g17: fields.push_back(printed_field("%.*g", 17, value)); break;
      case Shape::e6: fields.push_back(printed_field("%.*e", 6, value)); break;
      case Shape::padded_e9: fields.push_back(printed_field("%18.*E", 9, value)); break;
    }
  }
  return fields;
}

// The fields laid out as TextInput delivers lines: each followed by its line
// feed and the line padding.
struct PaddedFields {
  std::string bytes;
  std::vector<std::string_view> fields;
};

PaddedFields padded_fields(Shape shape) {
  const std::vector<std::string> texts = fields_of(shape);
  PaddedFields result;
  std::vector<std::size_t> offsets;
  for (const std::string& text : texts) {
    offsets.push_back(result.bytes.size());
    result.bytes += text + "\n" + std::string(PaddedLine::kPadding - 1, '\0');
  }
  for (std::size_t i = 0; i < texts.size(); ++i) result.fields.emplace_back(result.bytes.data() + offsets[i], texts[i].size());
  return result;
}

void BM_scan_number(benchmark::State& state, Shape shape) {
  const PaddedFields padded = padded_fields(shape);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scan_padded_number(PaddedLine(padded.fields[i]), 0));
    i = (i + 1) & 1023;
  }
}

// The standard library's conversion of the same fields, for comparison; it
// takes no white space or '+', so those are stepped over first, as a caller
// of it must.
void BM_from_chars(benchmark::State& state, Shape shape) {
  const PaddedFields padded = padded_fields(shape);
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string_view field = padded.fields[i];
    const char* p = field.data();
    const char* const end = p + field.size();
    while (p != end && *p == ' ') ++p;
    p += p != end && *p == '+';
    double value = 0;
    benchmark::DoNotOptimize(std::from_chars(p, end, value));
    benchmark::DoNotOptimize(value);
    i = (i + 1) & 1023;
  }
}

BENCHMARK_CAPTURE(BM_scan_number, generated, Shape::generated);
BENCHMARK_CAPTURE(BM_from_chars, generated, Shape::generated);
BENCHMARK_CAPTURE(BM_scan_number, g17, Shape::g17);
BENCHMARK_CAPTURE(BM_from_chars, g17, Shape::g17);
BENCHMARK_CAPTURE(BM_scan_number, e6, Shape::e6);
BENCHMARK_CAPTURE(BM_from_chars, e6, Shape::e6);
BENCHMARK_CAPTURE(BM_scan_number, padded_E9, Shape::padded_e9);
BENCHMARK_CAPTURE(BM_from_chars, padded_E9, Shape::padded_e9);

// Values printed: spread over 40 decades, the magnitudes of measurements
// (the generated data's), or over every binary exponent.
enum class Values { decades, generated, any_exponent };

std::vector<double> values_of(Values kind) {
  std::mt19937_64 random(1);
  std::vector<double> values;
  for (int i = 0; i < 1024; ++i) {
    const double unit = std::uniform_real_distribution<double>(-1, 1)(random);
    switch (kind) {
      case Values::decades: values.push_back(unit * std::pow(10.0, i % 40 - 20)); break;
      case Values::generated: values.push_back(std::strtod(generated_field(random).c_str(), nullptr)); break;
      case Values::any_exponent: values.push_back(std::ldexp(unit, static_cast<int>(random() % 2000) - 1000)); break;
    }
  }
  return values;
}

void BM_format_number(benchmark::State& state, Values kind) {
  const std::vector<double> values = values_of(kind);
  char field[kFieldRoom];
  std::size_t i = 0;
  for (auto _ : state) {
    format_number(values[i], field);
    benchmark::DoNotOptimize(field);
    i = (i + 1) & 1023;
  }
}

// Two numbers a call, as a record's columns are printed; the time shown is
// per number.
void BM_format_two_numbers(benchmark::State& state, Values kind) {
  const std::vector<double> values = values_of(kind);
  char fields[2 * kFieldRoom];
  std::size_t i = 0;
  for (auto _ : state) {
    format_two_numbers(values[i], values[i + 1], fields, fields + kFieldRoom);
    benchmark::DoNotOptimize(fields);
    i = (i + 2) & 1023;
  }
  using benchmark::Counter;
  state.counters["per_number"] = Counter(2, Counter::kIsIterationInvariantRate | Counter::kInvert);
}

// The standard library's shortest form with 8 significant digits, for
// comparison (without the justification in 15 columns).
void BM_to_chars(benchmark::State& state, Values kind) {
  const std::vector<double> values = values_of(kind);
  char field[32];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::to_chars(field, field + sizeof field, values[i], std::chars_format::general, 8));
    benchmark::DoNotOptimize(field);
    i = (i + 1) & 1023;
  }
}

BENCHMARK_CAPTURE(BM_format_number, decades, Values::decades);
BENCHMARK_CAPTURE(BM_format_two_numbers, decades, Values::decades);
BENCHMARK_CAPTURE(BM_to_chars, decades, Values::decades);
BENCHMARK_CAPTURE(BM_format_number, generated, Values::generated);
BENCHMARK_CAPTURE(BM_to_chars, generated, Values::generated);
BENCHMARK_CAPTURE(BM_format_number, any_exponent, Values::any_exponent);
BENCHMARK_CAPTURE(BM_to_chars, any_exponent, Values::any_exponent);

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
  const std::string padded = std::string(line) + std::string(PaddedLine::kPadding, '\0');
  for (auto _ : state) {
    benchmark::DoNotOptimize(convert_padded_line(std::string_view(padded.data(), line.size()), output, settings, values));
  }
}
BENCHMARK(BM_convert_line);

// 4096 lines of generated data: three fields, some with a label.
std::string generated_lines() {
  std::mt19937_64 random(5);
  std::string text;
  for (int i = 0; i < 4096; ++i) {
    text += generated_field(random) + " " + generated_field(random) + " " + generated_field(random);
    text += random() % 10 < 3 ? " marker A\n" : "\n";
  }
  return text;
}

// The cost per line of finding its end, by memchr and by the masks, one
// line an iteration, going round the lines.
void BM_line_end_memchr(benchmark::State& state) {
  const std::string text = generated_lines();
  const char* const end = text.data() + text.size();
  const char* p = text.data();
  for (auto _ : state) {
    p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))) + 1;
    if (p == end) p = text.data();
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_line_end_memchr);

void BM_line_end_masks(benchmark::State& state) {
  const std::string text = generated_lines();
  const char* const end = text.data() + text.size();
  const char* p = text.data();
  LineFeedSearch search;
  for (auto _ : state) {
    p = search.find(p, end) + 1;
    if (p == end) p = text.data();
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_line_end_masks);

}  // namespace
}  // namespace zabs

BENCHMARK_MAIN();
