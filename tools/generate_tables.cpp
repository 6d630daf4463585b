// Writes the generated tables of the number conversions, from exact big
// integer arithmetic (no floating point at all):
//   powers_of_ten_table.h   10^k for |k| <= 340, to 64 bits and to double;
//   extended_top_digits.h   the decimal digits of the smallest value that
//                           rounds to infinity in the 80-bit extended format;
//   decimal_exponent_table.h  for each binary exponent of a double, the
//                           decimal exponents its values can have, where
//                           the next one begins, and the scales by powers
//                           of ten that give its leading 8 digits.
// Not part of the program; a test runs it with --check.
//
//   generate_tables DIRECTORY            writes the files there
//   generate_tables --check DIRECTORY    exit status 1 when they differ
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A non-negative integer in base 2^32, lowest limb first.
using Big = std::vector<std::uint32_t>;

void trim(Big& a) {
  while (!a.empty() && a.back() == 0) a.pop_back();
}

Big multiply_small(const Big& a, std::uint32_t factor) {
  Big result;
  std::uint64_t carry = 0;
  for (std::uint32_t limb : a) {
    carry += static_cast<std::uint64_t>(limb) * factor;
    result.push_back(static_cast<std::uint32_t>(carry));
    carry >>= 32;
  }
  if (carry != 0) result.push_back(static_cast<std::uint32_t>(carry));
  return result;
}

int bit_length(const Big& a) {
  if (a.empty()) return 0;
  int top = 31;
  while (((a.back() >> top) & 1) == 0) --top;
  return static_cast<int>(a.size() - 1) * 32 + top + 1;
}

bool bit(const Big& a, int i) {
  const auto limb = static_cast<std::size_t>(i / 32);
  return limb < a.size() && ((a[limb] >> (i % 32)) & 1) != 0;
}

Big shift_left_one(const Big& a) {
  Big result;
  std::uint32_t carry = 0;
  for (std::uint32_t limb : a) {
    result.push_back((limb << 1) | carry);
    carry = limb >> 31;
  }
  if (carry != 0) result.push_back(carry);
  return result;
}

int compare(const Big& a, const Big& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

// a - b, for a >= b.
Big subtract(const Big& a, const Big& b) {
  Big result = a;
  std::int64_t borrow = 0;
  for (std::size_t i = 0; i < result.size(); ++i) {
    std::int64_t limb = static_cast<std::int64_t>(result[i]) - borrow - (i < b.size() ? b[i] : 0);
    borrow = limb < 0 ? 1 : 0;
    result[i] = static_cast<std::uint32_t>(limb + (borrow << 32));
  }
  trim(result);
  return result;
}

Big from_integer(std::uint64_t value) {
  Big result{static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)};
  trim(result);
  return result;
}

Big multiply(const Big& a, const Big& b) {
  Big result(a.size() + b.size(), 0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < b.size(); ++j) {
      carry += static_cast<std::uint64_t>(a[i]) * b[j] + result[i + j];
      result[i + j] = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
    result[i + b.size()] = static_cast<std::uint32_t>(carry);
  }
  trim(result);
  return result;
}

Big shift_left(Big a, int bits) {
  a.insert(a.begin(), static_cast<std::size_t>(bits / 32), 0);
  bits %= 32;
  if (bits > 0) {
    std::uint32_t carry = 0;
    for (std::uint32_t& limb : a) {
      const std::uint32_t next = limb >> (32 - bits);
      limb = (limb << bits) | carry;
      carry = next;
    }
    a.push_back(carry);
  }
  trim(a);
  return a;
}

// 5^k for k >= 0, each made once.
const Big& power_of_five(int k) {
  static std::vector<Big> powers{{1}};
  while (static_cast<int>(powers.size()) <= k) powers.push_back(multiply_small(powers.back(), 5));
  return powers[static_cast<std::size_t>(k)];
}

// A positive value's leading binary digits: value = 0.b1 b2 ... × 2^exponent
// with b1 = 1, the first `digits.size()` of them, and whether any later one
// is set.
struct Binary {
  std::vector<int> digits;
  int exponent;
  bool sticky;
};

constexpr int kDigitsKept = 130;

// 10^k = 5^k × 2^k, exactly.
Binary power_of_ten(int k) {
  Big five{1};
  for (int i = 0; i < (k < 0 ? -k : k); ++i) five = multiply_small(five, 5);
  Binary result{{}, 0, false};
  if (k >= 0) {
    const int length = bit_length(five);
    for (int i = length - 1; i >= 0; --i) {
      if (static_cast<int>(result.digits.size()) < kDigitsKept) {
        result.digits.push_back(bit(five, i) ? 1 : 0);
      } else if (bit(five, i)) {
        result.sticky = true;
      }
    }
    result.digits.resize(kDigitsKept, 0);  // the digits after 5^k's are zeros
    result.exponent = length + k;
    return result;
  }
  // 2^k / 5^-k by long division, one binary digit at a time: the remainder
  // r stands for r / 5^-k; the j-th digit of 1 / 5^-k has place 2^-j, so
  // 2^(k - j) in the value.
  Big remainder{1};
  bool started = false;
  for (int j = 1; static_cast<int>(result.digits.size()) < kDigitsKept; ++j) {
    remainder = shift_left_one(remainder);
    const bool one = compare(remainder, five) >= 0;
    if (one) remainder = subtract(remainder, five);
    if (one && !started) {
      started = true;
      result.exponent = k - j + 1;
    }
    if (started) result.digits.push_back(one ? 1 : 0);
  }
  result.sticky = !remainder.empty();
  return result;
}

// The value's digits from the leading one down to place 2^lowest, at most
// 64 of them, as an integer (value = kept × 2^lowest), rounded to nearest
// with ties to even. `carried` is set when rounding up carries out of the
// 64 bits (the result wrapped to 0).
std::uint64_t round_at(const Binary& value, int lowest, bool& carried) {
  // Digit i (from 0) has place 2^(exponent - 1 - i).
  const int count = value.exponent - lowest;
  std::uint64_t kept = 0;
  for (int i = 0; i < count; ++i) kept = (kept << 1) | static_cast<std::uint64_t>(value.digits.at(static_cast<std::size_t>(i)));
  bool half = false, below = value.sticky;
  if (count >= 0) {
    half = value.digits.at(static_cast<std::size_t>(count)) == 1;
    for (std::size_t i = static_cast<std::size_t>(count) + 1; i < value.digits.size(); ++i) below = below || value.digits[i] == 1;
  }
  const bool up = half && (below || (kept & 1) != 0);
  carried = up && kept == ~std::uint64_t{0};
  return kept + (up ? 1 : 0);
}

struct Power {
  std::uint64_t significand;
  int exponent;
};

Power tabulate(int k) {
  const Binary value = power_of_ten(k);
  Power power{};
  bool carried = false;
  power.significand = round_at(value, value.exponent - 64, carried);
  power.exponent = value.exponent - 64;
  if (carried) {
    power.significand = std::uint64_t{1} << 63;
    ++power.exponent;
  }
  return power;
}

std::string hex(std::uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(value));
  return text;
}

std::string powers_of_ten_table() {
  std::ostringstream out;
  out << "// Generated by tools/generate_tables.cpp; do not edit.\n"
         "// 10^k for k from -340 to 340: the significand in [2^63, 2^64) and exponent\n"
         "// of 10^k rounded to 64 bits, to nearest with ties to even.\n"
         "#pragma once\n\n"
         "#include <cstdint>\n\n"
         "namespace zabs::generated {\n\n"
         "struct PowerOfTen {\n"
         "  std::uint64_t significand;\n"
         "  int exponent;\n"
         "};\n\n"
         "inline constexpr PowerOfTen kPowersOfTen[] = {\n";
  for (int k = -340; k <= 340; ++k) {
    const Power power = tabulate(k);
    out << "    {" << hex(power.significand) << ", " << power.exponent << "},  // 1e" << k << "\n";
  }
  out << "};\n\n}  // namespace zabs::generated\n";
  return out.str();
}

// The largest extended value is (2^64 - 1) × 2^16320; halfway from it to
// 2^16384 is (2^65 - 1) × 2^16319, which ties to the even significand, 2^64:
// infinity. So a value rounds to infinity exactly when it is at least that.
std::string extended_top_digits() {
  // In base 10^9 limbs, lowest first.
  std::vector<std::uint32_t> limbs{0};
  // 2^65 - 1 = 36893488147419103231
  limbs = {419103231, 893488147, 36};
  for (int i = 0; i < 16319; ++i) {
    std::uint32_t carry = 0;
    for (std::uint32_t& limb : limbs) {
      const std::uint32_t doubled = limb * 2 + carry;
      carry = doubled >= 1000000000 ? 1 : 0;
      limb = doubled - carry * 1000000000;
    }
    if (carry != 0) limbs.push_back(carry);
  }
  std::string digits = std::to_string(limbs.back());
  for (std::size_t i = limbs.size() - 1; i-- > 0;) {
    std::string limb = std::to_string(limbs[i]);
    digits += std::string(9 - limb.size(), '0') + limb;
  }
  std::ostringstream out;
  out << "// Generated by tools/generate_tables.cpp; do not edit.\n"
         "// The decimal digits of (2^65 - 1) × 2^16319, the smallest value that rounds\n"
         "// to infinity in the 80-bit extended format: " << digits.size() << " digits, the first at 10^"
      << digits.size() - 1 << ".\n"
         "// Its last digit is not zero.\n"
         "#pragma once\n\n"
         "namespace zabs::generated {\n\n"
         "inline constexpr char kExtendedTopDigits[] =\n";
  for (std::size_t i = 0; i < digits.size(); i += 76) out << "    \"" << digits.substr(i, 76) << "\"\n";
  out << "    ;\n\n}  // namespace zabs::generated\n";
  return out.str();
}

// Whether m × 2^e >= 10^p = 5^p × 2^p, compared as integers: both sides
// multiplied by the powers of 2 and 5 that make every exponent non-negative.
bool at_least_power_of_ten(std::uint64_t m, int e, int p) {
  Big left = multiply(from_integer(m), power_of_five(p < 0 ? -p : 0));
  Big right = power_of_five(p > 0 ? p : 0);
  if (e >= p) {
    left = shift_left(left, e - p);
  } else {
    right = shift_left(right, p - e);
  }
  return compare(left, right) >= 0;
}

constexpr std::uint64_t kLowestSignificand = std::uint64_t{1} << 52;
constexpr std::uint64_t kSignificandEnd = std::uint64_t{1} << 53;

// For the values m × 2^e with m in [2^52, 2^53): the decimal exponent X of
// the smallest, floor(log10(2^52 × 2^e)), and the smallest m whose value
// reaches 10^(X + 1) (2^53 when none does; the range spans a factor 2, so
// it holds at most one power of ten).
struct DecimalExponent {
  std::uint64_t threshold;
  int exponent;
};

DecimalExponent decimal_exponent(int e) {
  int x = ((52 + e) * 78913) >> 18;  // log10(2) from below: one too low at most
  while (!at_least_power_of_ten(kLowestSignificand, e, x)) --x;
  while (at_least_power_of_ten(kLowestSignificand, e, x + 1)) ++x;
  std::uint64_t low = kLowestSignificand, high = kSignificandEnd;  // the threshold lies in (low, high]
  while (high - low > 1) {
    const std::uint64_t middle = low + (high - low) / 2;
    if (at_least_power_of_ten(middle, e, x + 1)) {
      high = middle;
    } else {
      low = middle;
    }
  }
  return {high, x};
}

// round(2^p × 5^q) to nearest with ties to even, by long division of
// integers. REQUIRES: the result is below 2^64.
std::uint64_t rounded_power(int p, int q) {
  Big numerator = power_of_five(q > 0 ? q : 0);
  Big denominator = power_of_five(q < 0 ? -q : 0);
  if (p >= 0) {
    numerator = shift_left(numerator, p);
  } else {
    denominator = shift_left(denominator, -p);
  }
  std::uint64_t quotient = 0;
  for (int i = 63; i >= 0; --i) {
    const Big part = shift_left(denominator, i);
    if (compare(numerator, part) >= 0) {
      numerator = subtract(numerator, part);
      quotient |= std::uint64_t{1} << i;
    }
  }
  const int half = compare(shift_left(numerator, 1), denominator);
  if (compare(numerator, denominator) >= 0 || (quotient == ~std::uint64_t{0} && half >= 0)) {
    std::fprintf(stderr, "2^%d × 5^%d does not fit 64 bits\n", p, q);
    std::exit(1);
  }
  if (half > 0 || (half == 0 && (quotient & 1) != 0)) ++quotient;
  return quotient;
}

// The printer's table, one entry per biased exponent b of a double from
// -51 to 2046: its values are M × 2^(b - 1086) with M in [2^63, 2^64)
// (a subnormal's significand shifted until its leading one reaches bit 63,
// b = 12 - the shift).
constexpr int kLowestBiasedExponent = -51;
constexpr int kHighestBiasedExponent = 2046;
constexpr int kScaleBit = 96;  // where the digits' integer part begins in M × scale

struct DecimalScale {
  std::uint64_t threshold;
  std::uint64_t scales[2];
  int exponent;
};

DecimalScale decimal_scale(int b) {
  const int e = b - 1086;  // value = M × 2^e
  const DecimalExponent decimal = decimal_exponent(e + 11);  // m = M / 2^11
  DecimalScale entry{};
  entry.threshold = decimal.threshold == kSignificandEnd ? ~std::uint64_t{0} : decimal.threshold << 11;
  entry.exponent = decimal.exponent;
  // 2^(96 + e) × 10^(7 - X) = 2^(96 + e + 7 - X) × 5^(7 - X).
  entry.scales[0] = rounded_power(kScaleBit + e + 7 - decimal.exponent, 7 - decimal.exponent);
  entry.scales[1] = rounded_power(kScaleBit + e + 6 - decimal.exponent, 6 - decimal.exponent);
  return entry;
}

std::string decimal_exponent_table() {
  std::ostringstream out;
  out << "// Generated by tools/generate_tables.cpp; do not edit.\n"
         "// For the biased exponents b of a double from "
      << kLowestBiasedExponent << " to " << kHighestBiasedExponent
      << ", whose values are\n"
         "// M × 2^(b - 1086) with M in [2^63, 2^64) (a subnormal's significand\n"
         "// shifted until its leading one reaches bit 63, b = 12 - the shift): the\n"
         "// decimal exponent X of 2^63 × 2^(b - 1086); the smallest M whose value\n"
         "// reaches 10^(X + 1) (2^64 - 1, above every M, when none does); and the\n"
         "// scales 2^(96 + b - 1086) × 10^(7 - X) and the same for X + 1, each\n"
         "// rounded to the nearest integer, so that M × scale is the value's\n"
         "// leading 8 digits × 2^96. From exact integer arithmetic.\n"
         "#pragma once\n\n"
         "#include <cstdint>\n\n"
         "namespace zabs::generated {\n\n"
         "inline constexpr int kLowestBiasedExponent = "
      << kLowestBiasedExponent
      << ";\n\n"
         "struct alignas(32) DecimalScale {\n"
         "  std::uint64_t threshold;\n"
         "  std::uint64_t scales[2];  // for X and X + 1\n"
         "  int exponent;             // X\n"
         "};\n\n"
         "inline constexpr DecimalScale kDecimalScales[] = {\n";
  for (int b = kLowestBiasedExponent; b <= kHighestBiasedExponent; ++b) {
    const DecimalScale entry = decimal_scale(b);
    out << "    {" << hex(entry.threshold) << ", {" << hex(entry.scales[0]) << ", " << hex(entry.scales[1]) << "}, "
        << entry.exponent << "},  // " << b << "\n";
  }
  out << "};\n\n}  // namespace zabs::generated\n";
  return out.str();
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::string(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: generate_tables [--check] DIRECTORY\n");
    return 2;
  }
  const std::string directory = argv[argc - 1];
  const std::pair<std::string, std::string> files[] = {
      {"powers_of_ten_table.h", powers_of_ten_table()},
      {"extended_top_digits.h", extended_top_digits()},
      {"decimal_exponent_table.h", decimal_exponent_table()},
  };
  int status = 0;
  for (const auto& [name, text] : files) {
    const std::string path = directory + "/" + name;
    if (check) {
      if (read_file(path) != text) {
        std::fprintf(stderr, "%s differs from what generate_tables makes\n", path.c_str());
        status = 1;
      }
    } else {
      std::ofstream(path, std::ios::binary) << text;
    }
  }
  return status;
}
