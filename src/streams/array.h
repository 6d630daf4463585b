// The one way the program allocates its buffers and arrays: from malloc,
// back to free, without exceptions. A shortage of memory gives a null
// Array, which the caller turns into a Status (`out of memory`, or a read
// error for a line too long), so that no shortage ever throws or aborts:
// throwing std::bad_alloc needs memory of its own, which a run under a
// tight memory limit may not have. Nothing global is replaced, so every
// program that links the conversion keeps its own operator new, and tools
// that pair allocations with releases see malloc with free.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>
#include <type_traits>

namespace zabs {

// Destroys an Array's elements and frees their memory.
template <typename T>
struct ArrayRelease {
  std::size_t count = 0;
  void operator()(T* elements) const noexcept {
    std::destroy_n(elements, count);
    std::free(elements);
  }
};

// Owns `count` Ts from allocate_array. Move it, never reset it with a
// pointer of another origin.
template <typename T>
using Array = std::unique_ptr<T[], ArrayRelease<T>>;

// `count` default-initialised Ts (so bytes are left as malloc gives them:
// a buffer's callers write before they read), or a null Array when the
// memory cannot be had or count * sizeof(T) exceeds the address space.
template <typename T>
Array<T> allocate_array(std::size_t count) noexcept {
  static_assert(std::is_nothrow_default_constructible_v<T> && std::is_nothrow_destructible_v<T>);
  static_assert(alignof(T) <= alignof(std::max_align_t), "malloc aligns only to max_align_t");
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) return nullptr;
  // malloc(0) may return null; one byte keeps null meaning "no memory".
  void* memory = std::malloc(count > 0 ? count * sizeof(T) : 1);
  if (memory == nullptr) return nullptr;
  T* elements = static_cast<T*>(memory);
  std::uninitialized_default_construct_n(elements, count);
  return Array<T>(elements, ArrayRelease<T>{count});
}

}  // namespace zabs
