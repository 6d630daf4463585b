// The byte rules of text-mode input, the one place that knows their bytes:
// every carriage return is dropped, the first Ctrl-Z ends the data, and a
// NUL ends its line's text (the rest of that line is ignored). Every reader
// of input applies them through these functions: TextInput and LineFramer
// to the lines they hand out, the chunked conversion to its chunks.
#pragma once

#include <cstddef>

#include "byte_search.h"

namespace zabs {

constexpr char kCarriageReturn = '\r';
constexpr char kEndOfData = '\x1a';  // Ctrl-Z
constexpr char kEndOfText = '\0';

// The first byte of the `count` at `bytes` that ends the data, or null.
inline const char* find_end_of_data(const char* bytes, std::size_t count) {
  return find_byte(bytes, count, kEndOfData);
}

// The first byte of the `count` at `bytes` that ends a line's text, or null.
inline const char* find_end_of_text(const char* bytes, std::size_t count) {
  return find_byte(bytes, count, kEndOfText);
}

// The first of the `count` bytes at `bytes` that the rules act on (a
// carriage return, the end of the data or the end of a text), or null.
inline const char* find_rule_byte(const char* bytes, std::size_t count) {
  std::size_t i = 0;
#if defined(ZABS_BYTE_MASKS)
  for (; count - i >= 16; i += 16) {
    const byte_masks::Bytes16 block = byte_masks::load16(bytes + i);
    const std::uint32_t found = byte_masks::mask16(block, kCarriageReturn) | byte_masks::mask16(block, kEndOfData) |
                                byte_masks::mask16(block, kEndOfText);
    if (found != 0) return bytes + i + __builtin_ctz(found);
  }
#endif
  for (; i < count; ++i) {
    if (bytes[i] == kCarriageReturn || bytes[i] == kEndOfData || bytes[i] == kEndOfText) return bytes + i;
  }
  return nullptr;
}

// Removes every carriage return from the `count` bytes at `block`, closing
// the gaps in place; returns the new count.
std::size_t drop_carriage_returns(char* block, std::size_t count);

// The data of the `count` bytes read at `block`: cut at the first byte that
// ends the data (`ended` then set) and its carriage returns dropped, in
// place; returns the count kept.
std::size_t filter_data(char* block, std::size_t count, bool& ended);

}  // namespace zabs
