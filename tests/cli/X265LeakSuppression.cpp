// Leak-check suppression for the tests that encode H.265 in process (samplegen
// through libavcodec): libx265 keeps one allocation of its own for the life of
// the process, which the leak checker reports at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }
