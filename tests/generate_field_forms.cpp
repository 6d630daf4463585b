// Writes seeded zabs input with every form of numeric field, for comparing
// the output of builds for different CPUs byte for byte: integers,
// fractions, exponents, 17-digit values, subnormal and huge values, long
// digit strings, INF and NAN words, dangling exponents, words that are not
// numbers, and comment, blank and CRLF lines. No line stops the run (parts
// stay below 2^512, "-NAN" and values beyond 1.19e4932 appear only where
// they are read as abscissas or not at all).
//
//   generate_field_forms LINES SEED [--auto]
//
// With --auto the data lines hold two parts, for runs with -a.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

std::mt19937_64 random_bits;

int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_bits); }

std::string format(const char* pattern, double value, int precision = 17) {
  char text[128];
  std::snprintf(text, sizeof text, pattern, precision, value);
  return text;
}

double random_double(double scale) {
  return std::uniform_real_distribution<double>(-1.0, 1.0)(random_bits) * scale;
}

std::string digits(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>('0' + uniform(0, 9));
  return text;
}

// A field that may stand anywhere; `abscissa` allows the values that would
// stop the run as a part (beyond 2^512, "-NAN").
std::string field(bool abscissa) {
  switch (uniform(0, 17)) {
    case 0: return std::to_string(uniform(-100000, 100000));
    case 1: {  // signs and leading zeros
      std::string text = uniform(0, 1) ? "+" : "";
      text.append(static_cast<std::size_t>(uniform(0, 3)), '0');
      return text.append(std::to_string(uniform(0, 99999)));
    }
    case 2: return format("%.*f", random_double(1000), uniform(0, 9));
    case 3: return uniform(0, 1) ? "." + digits(uniform(1, 6)) : digits(uniform(1, 4)) + ".";
    case 4: return format("%.*e", random_double(10), uniform(0, 8));
    case 5: return format("%.*E", random_double(1) * std::pow(10.0, uniform(-30, 30)), uniform(0, 6));
    case 6: return format("%.*g", random_double(1) * std::pow(10.0, uniform(-20, 20)), 17);
    case 7: {  // subnormal and the edge of the normal range
      const double value = std::ldexp(static_cast<double>(random_bits() >> 12), -1074 - uniform(0, 40));
      return format("%.*g", value, uniform(3, 17));
    }
    case 8: {  // tiny parts whose squares are subnormal or vanish
      return format("%.*e", random_double(1) * std::pow(10.0, -uniform(150, 175)), uniform(0, 16));
    }
    case 9: {  // huge: up to 1.3e154 for any field, beyond the range for an abscissa
      if (abscissa && uniform(0, 1)) return "9." + digits(uniform(0, 20)) + "e" + std::to_string(uniform(300, 4931));
      return format("%.*e", std::fabs(random_double(1.34)) * std::pow(10.0, uniform(100, 153)), uniform(0, 16));
    }
    case 10: {  // long digit strings, near halfway points among them
      std::string text = digits(uniform(18, 40));
      text.insert(static_cast<std::size_t>(uniform(1, 17)), ".");
      if (uniform(0, 1)) text += "e" + std::to_string(uniform(-340, 130));
      return text;
    }
    case 11: {
      const char* words[] = {"+INF", "-INF", "+NAN", "+INF", "-INF"};
      return abscissa && uniform(0, 2) == 0 ? "-NAN" : words[uniform(0, 4)];
    }
    case 12: {  // dangling exponents
      const char* tails[] = {"e", "E", "e+", "E-", "ex", "e-y"};
      return std::to_string(uniform(0, 999)) + tails[uniform(0, 5)];
    }
    case 13: {  // zeros in every spelling
      const char* zeros[] = {"0", "-0", "0.0", "-0e99999", "0e-99999", "000.000", "+0"};
      return zeros[uniform(0, 6)];
    }
    case 14: {  // half of 2^512 and just below: two such parts stay below 2^1023
      const double below = std::nextafter(0x1p511, 0.0);
      return format("%.*g", std::ldexp(1.0, uniform(-2, 0)) * (below - below * 1e-16 * uniform(0, 100)), 17);
    }
    case 15: {  // values far outside the range that read as the largest or zero
      return uniform(0, 1) ? "1e-" + std::to_string(uniform(400, 99999)) : (abscissa ? "1e" + std::to_string(uniform(400, 4931)) : "1e-400");
    }
    case 16: {  // not numbers: the scan stops here
      const char* words[] = {"abc", "-", "+.", "e5", "INF", "nan", "1.2.3", "+INFINITY"};
      return words[uniform(0, 7)];
    }
    default: return format("%.*e", random_double(9.9) * std::pow(10.0, uniform(-12, 12)), 16);
  }
}

const char* const kSeparators[] = {" ", " ", " ", "  ", "\t", " \t "};
const char* const kTrailing[] = {"peak", "ref 2", "marker A", "; comment", "x;y", "ch1\tch2"};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: generate_field_forms LINES SEED [--auto]\n");
    return 2;
  }
  const long lines = std::atol(argv[1]);
  random_bits.seed(std::strtoull(argv[2], nullptr, 10));
  const bool automatic = argc > 3 && std::strcmp(argv[3], "--auto") == 0;
  std::string out = "; field forms\n";
  for (long i = 0; i < lines; ++i) {
    const int kind = uniform(0, 99);
    if (kind < 3) {
      out += "; comment " + std::to_string(i);
    } else if (kind < 5) {
      out += kind == 3 ? "" : " \t ";
    } else {
      const int fields = automatic ? 2 : 3;
      const int count = uniform(0, 19) == 0 ? uniform(1, fields) : fields;
      if (uniform(0, 9) == 0) out += ' ';
      for (int f = 0; f < count; ++f) {
        if (f > 0) out += kSeparators[uniform(0, 5)];
        out += field(!automatic && f == 0);
      }
      if (uniform(0, 3) == 0) {
        out += kSeparators[uniform(0, 5)];
        out += kTrailing[uniform(0, 5)];
      }
    }
    out += uniform(0, 19) == 0 ? "\r\n" : "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
