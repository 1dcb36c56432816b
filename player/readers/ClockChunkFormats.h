#pragma once
// Chunk formats with recorder clocks: frames in chunks or table records that
// carry the recorder's clock, which becomes the index time. Per FormatId: its
// probe and its reader.
#include <cstdint>
#include <memory>

#include "player/readers/FileReader.h"
#include "player/readers/ProbeSource.h"

namespace quorbel {

bool ProbeFormat22(ProbeSource& source);
bool ProbeFormat29(ProbeSource& source);
bool ProbeFormat41(ProbeSource& source);
bool ProbeFormat44(ProbeSource& source);
bool ProbeFormat55(ProbeSource& source);

std::unique_ptr<FileReader> NewFormat22Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat29Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat41Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat44Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat55Reader(int32_t portTag);

}  // namespace quorbel
