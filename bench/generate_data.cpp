// Writes a seeded, realistic zabs input file to standard output: a comment
// header, then data lines of three numbers (two with --auto) in mixed forms,
// some trailing text, occasional comment and blank lines, some CRLF ends.
//
//   generate_data LINES SEED [--auto] [--line-bytes N] [--shape g17|e6|E9]
//
// With --line-bytes every data line carries about N bytes of trailing text.
// With --shape every line is three numbers of one printf form, as a program
// writes its columns: "%.17g" or "%.6e" separated by a blank, or "%18.9E"
// columns padded with blanks; nothing else.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

std::mt19937_64 random_bits;

int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_bits); }

// A number with 6 to 17 significant digits in fixed, exponent or integer form.
std::string number() {
  char text[64];
  int form = uniform(0, 99);
  double mantissa = std::uniform_real_distribution<double>(-1.0, 1.0)(random_bits);
  int digits = uniform(6, 17);
  if (form < 45) {
    double value = mantissa * std::pow(10.0, uniform(-2, 4));
    int decimals = std::max(0, digits - 5);
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
  } else if (form < 85) {
    std::snprintf(text, sizeof text, "%.*e", digits - 1, mantissa * 9.9);
    char* e = std::strchr(text, 'e');
    std::snprintf(e, sizeof text - static_cast<std::size_t>(e - text), "%se%d", "", uniform(-12, 12));
  } else if (form < 95) {
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(mantissa * 1e6));
  } else if (form < 98) {
    std::snprintf(text, sizeof text, "%.*e", digits - 1, mantissa * 1e-300);
  } else {
    std::snprintf(text, sizeof text, "%+.*E", digits - 1, mantissa * 1e150);
  }
  return text;
}

// A number of the shape's printf form, of any sign, from 10^-5 to 10^5.
std::string shaped_number(const std::string& shape) {
  const double value = std::uniform_real_distribution<double>(-1.0, 1.0)(random_bits) * std::pow(10.0, uniform(-5, 5));
  const char* format = shape == "g17" ? "%.17g" : shape == "e6" ? "%.6e" : "%18.9E";
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Writes what `out` holds once it exceeds a megabyte.
void write_when_large(std::string& out) {
  if (out.size() <= (1 << 20)) return;
  std::fwrite(out.data(), 1, out.size(), stdout);
  out.clear();
}

const char* const kLabels[] = {"peak", "ref", "marker A", "ch1", "sweep_2", "ok"};

// A line of three numbers of the shape's form.
std::string shaped_line(const std::string& shape) {
  const char* const separator = shape == "E9" ? "" : " ";  // %18.9E pads its own columns
  return shaped_number(shape) + separator + shaped_number(shape) + separator + shaped_number(shape) + "\n";
}

// Line `i` of a mixed file: now and then a comment or a blank line, else a
// data line (its abscissa from `abscissa` unless `automatic`), with
// `padding` or sometimes a label as trailing text, and sometimes a CRLF end.
void append_mixed_line(std::string& out, long i, bool automatic, const std::string& padding, double& abscissa) {
  const int kind = uniform(0, 999);
  if (kind < 5) {
    out += "; segment " + std::to_string(i) + "\n";
    return;
  }
  if (kind < 8) {
    out += "\n";
    return;
  }
  if (!automatic) {
    abscissa += 0.25;
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", abscissa);
    out += text;
    out += ' ';
  }
  out += number();
  out += uniform(0, 9) == 0 ? "\t" : " ";
  out += number();
  if (!padding.empty()) {
    out += ' ';
    out += padding;
  } else if (uniform(0, 9) < 3) {
    out += ' ';
    out += kLabels[uniform(0, 5)];
  }
  out += uniform(0, 19) == 0 ? "\r\n" : "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: generate_data LINES SEED [--auto] [--line-bytes N] [--shape g17|e6|E9]\n");
    return 2;
  }
  long lines = std::atol(argv[1]);
  random_bits.seed(std::strtoull(argv[2], nullptr, 10));
  bool automatic = false;
  long line_bytes = 0;
  std::string shape;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--auto") == 0) automatic = true;
    if (std::strcmp(argv[i], "--line-bytes") == 0 && i + 1 < argc) line_bytes = std::atol(argv[++i]);
    if (std::strcmp(argv[i], "--shape") == 0 && i + 1 < argc) shape = argv[++i];
  }
  if (!shape.empty() && shape != "g17" && shape != "e6" && shape != "E9") {
    std::fprintf(stderr, "generate_data: the shapes are g17, e6 and E9\n");
    return 2;
  }
  std::string padding(static_cast<std::size_t>(line_bytes), 'x');
  std::string out = "; generated measurement file\n; columns: frequency real imag [label]\n";
  double abscissa = 1000.0;
  for (long i = 0; i < lines; ++i) {
    if (shape.empty()) {
      append_mixed_line(out, i, automatic, padding, abscissa);
    } else {
      out += shaped_line(shape);
    }
    write_when_large(out);
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
