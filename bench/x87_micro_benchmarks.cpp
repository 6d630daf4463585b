// The arithmetic micro-benchmarks on the x87 unit, as the program computed
// before, side by side with the integer arithmetic's; built where the
// target has the x87 reference.
#include "arithmetic_benchmarks.h"
#include "support/x87_reference.h"

namespace zabs {
namespace {

namespace x87 = zabs_test::x87;

BENCHMARK(BM_magnitude<x87::magnitude>)->Name("BM_magnitude_x87")->Setup([](const benchmark::State&) {
  x87::establish_settings();
});
BENCHMARK(BM_add_step<x87::add_step>)->Name("BM_add_step_x87");

}  // namespace
}  // namespace zabs
