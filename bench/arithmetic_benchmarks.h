// The loops of the arithmetic micro-benchmarks, for the program's functions
// and, where it is built, the x87 reference.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace zabs {

// Parts as the measurement files hold them: 6 to 17 digits, exponents
// within a few decades of each other.
inline std::vector<double> sample_parts() {
  std::mt19937_64 random(3);
  std::vector<double> parts;
  for (int i = 0; i < 1024; ++i) {
    parts.push_back(std::uniform_real_distribution<double>(-1, 1)(random) * std::pow(10.0, i % 9 - 4));
  }
  return parts;
}

template <double (*Magnitude)(double, double)>
void BM_magnitude(benchmark::State& state) {
  const std::vector<double> parts = sample_parts();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Magnitude(parts[i], parts[i + 1]));
    i = (i + 2) & 1023;
  }
}

// The abscissa of -a 0.001 0 as it grows over a run.
template <double (*AddStep)(double, double)>
void BM_add_step(benchmark::State& state) {
  double start = 0;
  for (auto _ : state) {
    start = AddStep(start, 0.001);
    if (start > 1e6) start = 0;
    benchmark::DoNotOptimize(start);
  }
}

}  // namespace zabs
