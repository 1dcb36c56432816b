/*
 * Prints printf-style diagnostics to standard error when the debug switch is on; the switch is
 * read once per process.
 */
#include "player/readers/DebugText.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quorbel {

bool DebugEnabled() {
  // Evaluated on the first call only, so later changes to the environment are ignored.
  static const bool enabled = [] {
    const char* v = std::getenv("QUORBEL_DEBUG");
    return v && *v && std::strcmp(v, "0") != 0;
  }();
  return enabled;
}

void DebugText(const char* format, ...) {
  if (!DebugEnabled()) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

}  // namespace quorbel
