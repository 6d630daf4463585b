// How many threads a conversion runs on: the processors that the process
// may use, as the platform layer counts them (the one question of the
// conversion functions to the system), or the caller's own number.
#pragma once

#include "zabs/zabs.h"

namespace zabs::library {

// The processors that the process may use (taskset, affinity masks).
unsigned usable_processors();

// The threads a conversion with `settings` uses: settings.threads, or
// every usable processor for 0.
unsigned conversion_threads(const zabs_settings& settings);

}  // namespace zabs::library
