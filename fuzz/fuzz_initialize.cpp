// Linked into every fuzz target. The integer arithmetic needs no settings
// (fuzz_arithmetic puts the x87 reference's in force itself).
extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }
