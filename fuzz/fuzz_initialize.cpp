// Puts the run's arithmetic settings in force before any fuzz input runs;
// linked into every fuzz target.
#include "platform/extended_arithmetic.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zabs::establish_arithmetic_settings();
  return 0;
}
