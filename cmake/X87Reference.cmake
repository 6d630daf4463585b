# The x87 reference arithmetic (tests/support/x87_reference.cpp), which the tests and
# fuzz targets compare the integer arithmetic with: built only when the
# target is x86-64 and its long double is the x87 extended format, and not
# for Windows, whose C library reads long doubles without correct rounding
# (the reference's decimal test relies on it). Defines
# ZABS_HAVE_X87_REFERENCE and, then, the library zabs_x87_reference.
include_guard(GLOBAL)
include(CheckCXXSourceCompiles)

set(ZABS_HAVE_X87_REFERENCE OFF)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND NOT WIN32)
  check_cxx_source_compiles([[
#include <limits>
static_assert(std::numeric_limits<long double>::digits == 64, "long double is not x87 extended");
int main() {
  unsigned short control = 0x037F;
  asm volatile("fldcw %0" : : "m"(control));
  return 0;
}
]] ZABS_X87_LONG_DOUBLE)
  if(ZABS_X87_LONG_DOUBLE)
    set(ZABS_HAVE_X87_REFERENCE ON)
    add_library(zabs_x87_reference STATIC ${PROJECT_SOURCE_DIR}/tests/support/x87_reference.cpp)
    target_include_directories(zabs_x87_reference PUBLIC ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(zabs_x87_reference PUBLIC zabs_core)
  endif()
endif()
