// The nothrow forms of operator new, asking malloc directly. The library's
// own call the throwing form and catch its bad_alloc; but throwing needs
// memory too (an emergency pool set aside at start, which a start under a
// tight memory limit may not get), and a throw that cannot be made aborts
// the program. These simply return null, which every caller checks.
// Memory from them is released by the library's operator delete, which
// calls free. They stay calls (this file is compiled without cross-file
// optimisation), so that tools which check that memory from new is
// released by delete (valgrind) see them as new; the sanitizers bring
// their own, so they are linked only without them.
#include <cstdlib>
#include <new>

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size != 0 ? size : 1);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size != 0 ? size : 1);
}
