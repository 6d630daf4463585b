// zabs: converts the real and imaginary parts of complex data lines into
// magnitudes, with their abscissas and trailing text.
#include "invocation.h"

int main(int argc, char** argv) { return zabs::run_process(argc, argv); }
