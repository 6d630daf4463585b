/* The obvious C program that users would write instead of zabs: fgets,
   sscanf, sqrt and printf. Kept as a reference point for the benchmark. */
#include <math.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  FILE* in = argc > 1 ? fopen(argv[1], "r") : stdin;
  FILE* out = argc > 2 ? fopen(argv[2], "w") : stdout;
  if (in == NULL || out == NULL) return 1;
  char line[4096];
  double x = 0, re = 0, im = 0;
  while (fgets(line, sizeof line, in) != NULL) {
    line[strcspn(line, "\r\n")] = '\0';
    if (line[0] == ';') {
      fprintf(out, "%s\n", line);
      continue;
    }
    if (line[strspn(line, " \t")] == '\0') continue;
    int n = 0;
    if (sscanf(line, "%lf %lf %lf %n", &x, &re, &im, &n) < 3) n = (int)strlen(line);
    fprintf(out, "%15.8g %15.8g %s\n", x, sqrt(re * re + im * im), line + n);
  }
  return 0;
}
