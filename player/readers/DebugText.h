#pragma once
// Developer diagnostics of the library: which probe matched, why a header
// was refused, records a reader did not understand. Written to standard error
// only when the environment variable QUORBEL_DEBUG is set (and not "0").
namespace quorbel {

bool DebugEnabled();
void DebugText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace quorbel
