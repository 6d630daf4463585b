// Counts the records of two outputs whose abscissa or magnitude columns (the
// first 31 characters) differ, line by line; prints the count and the first
// few differing pairs.
//
//   compare_records A B
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: compare_records A B\n");
    return 2;
  }
  std::ifstream a(argv[1]), b(argv[2]);
  std::string line_a, line_b;
  long lines = 0, differing = 0;
  bool more_a, more_b;
  while ((more_a = static_cast<bool>(std::getline(a, line_a))) & (more_b = static_cast<bool>(std::getline(b, line_b)))) {
    ++lines;
    if (line_a.compare(0, 31, line_b, 0, 31) != 0) {
      if (++differing <= 3) std::printf("  line %ld:\n    %s\n    %s\n", lines, line_a.c_str(), line_b.c_str());
    }
  }
  if (more_a != more_b) std::printf("  the outputs have different line counts\n");
  std::printf("%ld\n", differing);
  return 0;
}
