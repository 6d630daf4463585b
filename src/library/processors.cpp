// The processors that a conversion may use, from the platform layer. A
// build without threads or without that layer (WebAssembly) replaces this
// file with one that returns 1.
#include "outcome.h"
#include "system.h"

namespace zabs::library {

unsigned usable_processors() { return port::usable_processor_count(); }

}  // namespace zabs::library
