// Whole words of text in a fixed byte order: the word-at-a-time scanning and
// printing code treats the first character as the lowest byte of a word, on
// every CPU. A little-endian CPU loads and stores as it is; a big-endian one
// swaps the bytes. The texts need not be aligned.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace zabs {

constexpr std::uint64_t byte_swap(std::uint64_t word) {
  word = ((word & 0x00FF00FF00FF00FFu) << 8) | ((word >> 8) & 0x00FF00FF00FF00FFu);
  word = ((word & 0x0000FFFF0000FFFFu) << 16) | ((word >> 16) & 0x0000FFFF0000FFFFu);
  return (word << 32) | (word >> 32);
}

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "bytes of a word must be in one order");

// The 8 bytes from `p`, the first as the lowest.
inline std::uint64_t load_word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = byte_swap(word);
  return word;
}

// Stores the 8 bytes of `word` from `p`, the lowest first.
inline void store_word(char* p, std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) word = byte_swap(word);
  std::memcpy(p, &word, sizeof word);
}

}  // namespace zabs
