#pragma once
// ASF recordings with MPEG-4 Part 2 or H.264 video (FormatId 52): the probe
// and the reader.
#include <cstdint>
#include <memory>

#include "player/readers/FileReader.h"
#include "player/readers/ProbeSource.h"

namespace quorbel {

bool ProbeFormat52(ProbeSource& source);
std::unique_ptr<FileReader> NewFormat52Reader(int32_t portTag);

}  // namespace quorbel
