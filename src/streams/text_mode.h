// The byte rules of text-mode input that do not depend on line boundaries:
// every carriage return is dropped, and the first Ctrl-Z ends the data.
// TextInput applies them to each block it reads; the chunked conversion
// applies them to its chunks.
#pragma once

#include <cstddef>

namespace zabs {

constexpr char kCarriageReturn = '\r';
constexpr char kEndOfData = '\x1a';  // Ctrl-Z

// Removes every carriage return from the `count` bytes at `block`, closing
// the gaps in place; returns the new count.
std::size_t drop_carriage_returns(char* block, std::size_t count);

}  // namespace zabs
