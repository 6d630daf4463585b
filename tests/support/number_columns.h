// Numbers as the record columns show them, for the unit tests: the printed
// column, its text without the blanks, and the check that the fast printer
// gives the exact one's bytes.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "number_format.h"

namespace zabs_test {

// The number's record column, all kNumberWidth characters.
inline std::string column(double value) {
  char field[zabs::kFieldRoom];
  zabs::format_number(value, field);
  return std::string(field, zabs::kNumberWidth);
}

// The number as a record column shows it, without the leading blanks.
inline std::string printed(double value) {
  std::string text = column(value);
  return text.substr(text.find_first_not_of(' '));
}

// Whether format_number writes the column that format_number_exactly does;
// the failure shows both.
inline ::testing::AssertionResult fast_matches_exact(double value) {
  char exact[zabs::kFieldRoom] = {};
  zabs::format_number_exactly(value, exact);
  const std::string fast = column(value), expected(exact, zabs::kNumberWidth);
  if (fast == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "fast \"" << fast << "\", exact \"" << expected << "\"";
}

}  // namespace zabs_test
