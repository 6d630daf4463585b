#include "platform/extended_arithmetic.h"

#include <cstdint>

namespace zabs {

namespace {
// x87 control word: all six exceptions masked (bits 0-5), precision control
// 64-bit significand (bits 8-9 = 11), rounding to nearest (bits 10-11 = 00).
constexpr std::uint16_t kX87ControlWord = 0x037F;
// MXCSR: all exceptions masked, rounding to nearest, no flush-to-zero and no
// denormals-are-zero, flags cleared.
constexpr std::uint32_t kSseControl = 0x1F80;
}  // namespace

void establish_arithmetic_settings() {
  std::uint16_t control = kX87ControlWord;
  std::uint32_t sse = kSseControl;
  asm volatile("fldcw %0" : : "m"(control));
  asm volatile("ldmxcsr %0" : : "m"(sse));
}

}  // namespace zabs
