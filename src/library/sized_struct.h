// The structs that a caller hands the interface begin with their size, set
// by the _INIT macros, so that a later version can add fields at their end
// while a program built against an older header goes on working. They come
// in and go out here only: a caller's struct is read and written no further
// than its size, the fields beyond it taken as their _INIT values, and a
// size below the first version's is refused. A field added later starts at
// or after the previous version's sizeof, never in its trailing padding,
// which an older caller's size covers but leaves unset.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "zabs/zabs.h"

namespace zabs::library {

// The size of each struct in the interface's first version (1.1): the
// smallest that a caller may hand in. They stay 1.1's when fields are
// added: then offsetof(Struct, first_added_field).
template <class Struct>
inline constexpr std::size_t kFirstSize = 0;
template <>
inline constexpr std::size_t kFirstSize<zabs_settings> = sizeof(zabs_settings);
template <>
inline constexpr std::size_t kFirstSize<zabs_handler> = sizeof(zabs_handler);
template <>
inline constexpr std::size_t kFirstSize<zabs_failure> = sizeof(zabs_failure);
template <>
inline constexpr std::size_t kFirstSize<zabs_scan> = sizeof(zabs_scan);

// The size that the caller's struct at `given` declares.
inline std::size_t declared_size(const void* given) {
  std::size_t size = 0;
  std::memcpy(&size, given, sizeof size);
  return size;
}

// True when the caller's struct at `given` (not null) can be read or written.
template <class Struct>
bool acceptable(const void* given, std::size_t first_size = kFirstSize<Struct>) {
  static_assert(offsetof(Struct, size) == 0);
  return declared_size(given) >= first_size;
}

// Reads the caller's struct at `given` into `into`, which holds the _INIT
// values: the bytes that its size holds, its size then this library's.
// False, with `into` unchanged, when `given` is null or too small.
template <class Struct>
bool take_in(const void* given, Struct& into, std::size_t first_size = kFirstSize<Struct>) {
  if (given == nullptr || !acceptable<Struct>(given, first_size)) return false;
  std::memcpy(&into, given, std::min(declared_size(given), sizeof(Struct)));
  into.size = sizeof(Struct);
  return true;
}

// Writes `from` into the caller's struct at `into` (not null), as much of it
// as the caller's size holds; the size stays the caller's. False, with
// nothing written, when it is too small.
template <class Struct>
bool give_out(const Struct& from, void* into, std::size_t first_size = kFirstSize<Struct>) {
  if (!acceptable<Struct>(into, first_size)) return false;
  const std::size_t size = std::min(declared_size(into), sizeof(Struct));
  std::memcpy(static_cast<char*>(into) + sizeof from.size,
              reinterpret_cast<const char*>(&from) + sizeof from.size, size - sizeof from.size);
  return true;
}

}  // namespace zabs::library
