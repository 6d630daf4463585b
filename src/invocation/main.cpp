// zabs: converts the real and imaginary parts of complex data lines into
// magnitudes, with their abscissas and trailing text.
#include "invocation/invocation.h"
#include "platform/extended_arithmetic.h"

int main(int argc, char** argv) {
  zabs::establish_arithmetic_settings();
  zabs::run_program(argc, argv);
}
