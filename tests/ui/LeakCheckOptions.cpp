// Leak-check options of the window tests, which load Qt's plugins and the
// in-house library: the same work-around as in tests/runner.
//
// The sanitizer runtime of GCC up to 13 takes a dynamic TLS block whose
// address is 16 past a page boundary for the header older glibc versions put
// there, reads a length from before it, and its leak checker then crashes at
// exit ("Tracer caught signal 11") although nothing leaked. Leaving
// __tls_get_addr alone avoids it.
//
// The leaks are looked for once the tests are done but while Qt is still
// whole (CheckLeaksBeforeQtEnds), not at exit: Qt's image-scaling pool threads
// may still be ending then, and a thread's own data that its last moments
// hold was taken for a leak now and then. Options given in LSAN_OPTIONS still
// come on top.
#include <cstdlib>

#include "tests/ui/UiFixture.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

extern "C" const char* __lsan_default_options() { return "intercept_tls_get_addr=0:leak_check_at_exit=0"; }
// While Qt lives, fontconfig's caches hold blocks through pointers the checker
// cannot follow; fontconfig frees them when Qt ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so.1\n"; }

void uitest::CheckLeaksBeforeQtEnds() {
  if (__lsan_do_recoverable_leak_check() != 0) std::abort();
}
#else
void uitest::CheckLeaksBeforeQtEnds() {}
#endif
