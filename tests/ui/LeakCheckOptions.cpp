// Leak-check options of the window tests, which load Qt's plugins and the
// in-house library: the same work-around as in tests/runner.
//
// The sanitizer runtime of GCC up to 13 takes a dynamic TLS block whose
// address is 16 past a page boundary for the header older glibc versions put
// there, reads a length from before it, and its leak checker then crashes at
// exit ("Tracer caught signal 11") although nothing leaked. Leaving
// __tls_get_addr alone avoids it. Options given in LSAN_OPTIONS still come on
// top.
extern "C" const char* __lsan_default_options() { return "intercept_tls_get_addr=0"; }
