// The number functions of the C interface: the arithmetic, the field
// scanner and the printer of the conversion, one value at a time.
#include <cstring>
#include <string_view>
#include <type_traits>

#include "arithmetic.h"
#include "boundary.h"
#include "number_format.h"
#include "numeric_field.h"
#include "zabs/zabs.h"

// zabs_format_number copies this many bytes of the printed field, so the C constant must match the
// printer's width.
static_assert(ZABS_NUMBER_WIDTH == zabs::kNumberWidth);
// checked() hands the internal fault code to the caller by a plain cast, which holds only while
// both sets of numbers agree.
static_assert(ZABS_FAULT_DOMAIN == static_cast<int>(zabs::FloatingPointError::domain));
static_assert(ZABS_FAULT_OVERFLOW == static_cast<int>(zabs::FloatingPointError::overflow));

namespace {

// ZABS_OK, or the stop that `value` holds when it is a fault value.
zabs_status checked(double value, int* fault) {
  if (!zabs::is_fault(value)) return ZABS_OK;
  // Written only on a stop: with ZABS_OK the caller's *fault keeps what it held.
  if (fault != nullptr) *fault = static_cast<int>(zabs::fault_code(value));
  return ZABS_FLOATING_POINT_STOP;
}

// Stores `value` in `*into`, or returns the stop that it holds.
zabs_status stored(double value, double* into, int* fault) {
  const zabs_status status = checked(value, fault);
  // On a stop the caller's variable keeps its old contents.
  if (status == ZABS_OK) *into = value;
  return status;
}

// Element i of an array whose elements lie `stride` bytes apart.
template <class Double>
Double& at(Double* base, ptrdiff_t stride, size_t i) {
  using Byte = std::conditional_t<std::is_const_v<Double>, const char, char>;
  // The index is made signed first, since an unsigned product would spoil a negative stride: i = 2
  // with stride -8 lies 16 bytes before base.
  return *reinterpret_cast<Double*>(reinterpret_cast<Byte*>(base) + static_cast<ptrdiff_t>(i) * stride);
}

}  // namespace

using zabs::library::incoming;

extern "C" {

zabs_status zabs_magnitude(double real, double imag, double* magnitude, int* fault) {
  if (magnitude == nullptr) return ZABS_INVALID_ARGUMENT;
  return stored(zabs::magnitude(incoming(real), incoming(imag)), magnitude, fault);
}

zabs_status zabs_magnitudes(const double* real, ptrdiff_t real_stride, const double* imag, ptrdiff_t imag_stride,
                            double* magnitude, ptrdiff_t magnitude_stride, size_t count, size_t* failed_index,
                            int* fault) {
  // Null arrays pass when count is 0, as no element is then touched.
  if (count > 0 && (real == nullptr || imag == nullptr || magnitude == nullptr)) return ZABS_INVALID_ARGUMENT;
  for (size_t i = 0; i < count; ++i) {
    const double value = zabs::magnitude(incoming(at(real, real_stride, i)), incoming(at(imag, imag_stride, i)));
    // The first fault ends the loop: results before i are already stored, and nothing is stored
    // for i or later.
    if (const zabs_status status = checked(value, fault); status != ZABS_OK) {
      if (failed_index != nullptr) *failed_index = i;
      return status;
    }
    at(magnitude, magnitude_stride, i) = value;
  }
  return ZABS_OK;
}

zabs_status zabs_next_abscissa(double start, double step, double* next, int* fault) {
  if (next == nullptr) return ZABS_INVALID_ARGUMENT;
  return stored(zabs::add_step(incoming(start), incoming(step)), next, fault);
}

zabs_status zabs_scan_number(const char* text, size_t size, size_t position, zabs_scan* scan, int* fault) {
  // A position equal to size is accepted; a null text is accepted only with size 0 and is scanned
  // as "".
  if (scan == nullptr || (text == nullptr && size > 0) || position > size) return ZABS_INVALID_ARGUMENT;
  const zabs::ScannedNumber scanned = zabs::scan_number(std::string_view(text != nullptr ? text : "", size), position);
  if (scanned.converted) {
    // A number that is a fault value returns before *scan is written. Finding no number is still
    // ZABS_OK: the value is then 0.0 and the last two positions are equal.
    if (const zabs_status status = checked(scanned.value, fault); status != ZABS_OK) return status;
  }
  *scan = zabs_scan{scanned.converted ? 1 : 0, scanned.converted ? scanned.value : 0.0, scanned.begin,
                    scanned.converted ? scanned.next : scanned.begin};
  return ZABS_OK;
}

void zabs_format_number(double value, char field[ZABS_NUMBER_WIDTH + 1]) {
  if (field == nullptr) return;
  char room[zabs::kFieldRoom];
  zabs::format_number(value, room);
  // The printer works in a buffer of its own size, kFieldRoom; the caller's array takes just the
  // field and the NUL after it.
  std::memcpy(field, room, ZABS_NUMBER_WIDTH);
  field[ZABS_NUMBER_WIDTH] = '\0';
}

}  // extern "C"
