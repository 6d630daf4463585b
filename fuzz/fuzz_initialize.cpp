// Linked into every fuzz target. The integer arithmetic needs no settings;
// where the x87 reference is built, its settings are put in force for the
// targets that compare with it.
extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }
