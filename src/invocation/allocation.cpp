// The nothrow forms of operator new, asking malloc directly. The library's
// own call the throwing form and catch its bad_alloc; but throwing needs
// memory too (an emergency pool set aside at start, which a start under a
// tight memory limit may not get), and a throw that cannot be made aborts
// the program. These simply return null, which every caller checks.
// Memory from them is released by the library's operator delete, which
// calls free. Linked into the program only: the sanitizers check that
// memory from new is not released by free and keep their own.
#include <cstdlib>
#include <new>

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size != 0 ? size : 1); }

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size != 0 ? size : 1);
}
