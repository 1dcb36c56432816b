#pragma once
// Standard containers: RIFF AVI, MPEG program stream (MPEG-4 Part 2 or H.264), H.264 in 32-byte blocks.
#include <cstdint>
#include <memory>

#include "player/readers/FileReader.h"
#include "player/readers/ProbeSource.h"

namespace quorbel {

bool ProbeFormat36(ProbeSource& source);
bool ProbeFormat37(ProbeSource& source);
bool ProbeFormat48(ProbeSource& source);
bool ProbeFormat54(ProbeSource& source);

std::unique_ptr<FileReader> NewFormat36Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat37Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat48Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat54Reader(int32_t portTag);

}  // namespace quorbel
