// An unsigned 128-bit integer as two 64-bit halves, for the exact integer
// arithmetic on significands: the full product of two 64-bit integers,
// shifts, sums and comparisons. The product uses the compiler's 128-bit
// type where there is one (a single instruction on 64-bit CPUs); elsewhere,
// or when ZABS_PORTABLE_UINT128 is defined, it is formed from four 32-bit
// partial products. WebAssembly has 64-bit multiplies but no 128-bit
// product: its compiler calls a library function for the 128-bit type's,
// a full 128 × 128-bit product, where the four partial products are four
// 64-bit multiplies in line. Everything else is plain arithmetic on the halves.
#pragma once

#include <cassert>
#include <cstdint>

namespace zabs {

struct UInt128 {
  std::uint64_t high;
  std::uint64_t low;
};

// a × b exactly: below (2^64 - 1)^2 < 2^128, so it never wraps.
inline UInt128 multiply(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__) && !defined(__wasm__) && !defined(ZABS_PORTABLE_UINT128)
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return {static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
#else
  // a = a1·2^32 + a0, b = b1·2^32 + b0. Each partial product is below
  // 2^64 - 2^33 + 1, so `middle` (a1·b0 plus two values below 2^32) cannot
  // wrap, and `cross` (a0·b1 plus a value below 2^32) neither.
  const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
  const std::uint64_t b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
  const std::uint64_t low_low = a0 * b0;
  const std::uint64_t middle = a1 * b0 + (low_low >> 32);
  const std::uint64_t cross = a0 * b1 + (middle & 0xFFFFFFFFu);
  const std::uint64_t high = a1 * b1 + (middle >> 32) + (cross >> 32);
  return {high, (cross << 32) | (low_low & 0xFFFFFFFFu)};
#endif
}

constexpr bool operator==(UInt128 a, UInt128 b) { return a.high == b.high && a.low == b.low; }
constexpr bool operator<(UInt128 a, UInt128 b) { return a.high != b.high ? a.high < b.high : a.low < b.low; }
constexpr bool operator>(UInt128 a, UInt128 b) { return b < a; }
constexpr bool operator<=(UInt128 a, UInt128 b) { return !(b < a); }

// Sums and differences modulo 2^128.
constexpr UInt128 operator+(UInt128 a, UInt128 b) {
  const std::uint64_t low = a.low + b.low;
  return {a.high + b.high + (low < a.low ? 1 : 0), low};
}
constexpr UInt128 operator-(UInt128 a, UInt128 b) {
  return {a.high - b.high - (a.low < b.low ? 1 : 0), a.low - b.low};
}

// REQUIRES: 0 <= shift < 128.
constexpr UInt128 shift_left(UInt128 a, int shift) {
  assert(shift >= 0 && shift < 128);
  if (shift == 0) return a;
  if (shift >= 64) return {a.low << (shift - 64), 0};
  return {(a.high << shift) | (a.low >> (64 - shift)), a.low << shift};
}
constexpr UInt128 shift_right(UInt128 a, int shift) {
  assert(shift >= 0 && shift < 128);
  if (shift == 0) return a;
  if (shift >= 64) return {0, a.high >> (shift - 64)};
  return {a.high >> shift, (a.low >> shift) | (a.high << (64 - shift))};
}

}  // namespace zabs
