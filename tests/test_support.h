// Helpers shared by the unit tests.
#pragma once

#include <string>

#include "conversion/number_format.h"

namespace zabs {

// The number as a record column shows it, without the leading blanks.
inline std::string printed(double value) {
  char field[kNumberWidth];
  format_number(value, field);
  std::string text(field, kNumberWidth);
  return text.substr(text.find_first_not_of(' '));
}

}  // namespace zabs
