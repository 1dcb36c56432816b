#pragma once
// The in-house library's probe, the last resort of source recognition.
#include <cstdint>
#include <string>

namespace trelvix {

// Quorbel_Probe of "Quorbel.dll" on an open descriptor: the library's format
// number, or 0 when the library or its entry is missing. The library is
// loaded on the first call that finds it and kept until the process ends; a
// failed load is tried again at the next call.
int32_t ProbeWithInHouseLibrary(int fd);

// Empty when "Quorbel.dll" loads and has the entries a conversion needs;
// otherwise which file is wrong and how ("libQuorbel.so at /x cannot be
// used: it has no entry Quorbel_OpenFile").
std::string InHouseLibraryProblem();

}  // namespace trelvix
