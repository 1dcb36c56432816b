#pragma once
// The in-house library's probe, the last resort of source recognition.
#include <cstdint>

namespace trelvix {

// Quorbel_Probe of "Quorbel.dll" on an open descriptor: the library's format
// number, or 0 when the library or its entry is missing. The library is
// loaded on the first call that finds it and kept until the process ends; a
// failed load is tried again at the next call.
int32_t ProbeWithInHouseLibrary(int fd);

}  // namespace trelvix
