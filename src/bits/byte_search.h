// Finding one byte value in a buffer. Where the CPU compares 16 bytes at
// once (SSE2, which every x86-64 CPU has, or WebAssembly's 128-bit SIMD),
// mask16 gives a bit for each of 16 bytes that equals the value; the line
// feed search and the text-mode filters build on it. find_byte is memchr,
// except in WebAssembly: its C library's memchr compares 4 bytes at a time
// (a wasm32 word), and its calls cost more than the short texts they
// search, so there the masks search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zabs {

#if defined(__SSE2__) || defined(__wasm_simd128__)
#define ZABS_BYTE_MASKS 1
namespace byte_masks {

// Compilers for x86-64 offer SSE2, and those for WebAssembly its 128-bit
// SIMD, in their vector types and builtins.
using Bytes16 = char __attribute__((vector_size(16)));

inline Bytes16 load16(const char* p) {
  Bytes16 bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  return bytes;
}

// Bit i set when bytes[i] equals `byte`.
inline std::uint32_t mask16(Bytes16 bytes, char byte) {
  const Bytes16 wanted = {byte, byte, byte, byte, byte, byte, byte, byte,
                          byte, byte, byte, byte, byte, byte, byte, byte};
#if defined(__SSE2__)
  return static_cast<std::uint16_t>(__builtin_ia32_pmovmskb128(bytes == wanted));
#else
  using Signed16 = signed char __attribute__((vector_size(16)));
  return static_cast<std::uint16_t>(__builtin_wasm_bitmask_i8x16(reinterpret_cast<Signed16>(bytes == wanted)));
#endif
}

inline std::uint32_t mask16(const char* p, char byte) { return mask16(load16(p), byte); }

// Bit i set when p[i] equals `byte`, for the 64 bytes from p.
inline std::uint64_t mask64(const char* p, char byte) {
  return mask16(p, byte) | std::uint64_t{mask16(p + 16, byte)} << 16 | std::uint64_t{mask16(p + 32, byte)} << 32 |
         std::uint64_t{mask16(p + 48, byte)} << 48;
}

}  // namespace byte_masks
#endif

// The first byte of the `count` at `bytes` that equals `byte`, or null.
inline const char* find_byte(const char* bytes, std::size_t count, char byte) {
#if defined(__wasm_simd128__)
  const char* p = bytes;
  const char* const end = bytes + count;
  for (; end - p >= 16; p += 16) {
    if (const std::uint32_t mask = byte_masks::mask16(p, byte); mask != 0) return p + __builtin_ctz(mask);
  }
  for (; p < end; ++p) {
    if (*p == byte) return p;
  }
  return nullptr;
#else
  return static_cast<const char*>(std::memchr(bytes, byte, count));
#endif
}

}  // namespace zabs
