/*
 * Passes a caller's positive thread count on uncapped, and asks the platform layer only for 0.
 */
#include "processors.h"

#include "system.h"

namespace zabs::library {

unsigned usable_processors() { return port::usable_processor_count(); }

unsigned conversion_threads(const zabs_settings& settings) {
  return settings.threads > 0 ? settings.threads : usable_processors();
}

}  // namespace zabs::library
