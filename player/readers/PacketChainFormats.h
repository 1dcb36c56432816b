#pragma once
// Packet chains and frame tables: per FormatId its probe and its reader.
#include <cstdint>
#include <memory>

#include "player/readers/FileReader.h"
#include "player/readers/ProbeSource.h"

namespace quorbel {

bool ProbeFormat8(ProbeSource& source);
bool ProbeFormat9(ProbeSource& source);
bool ProbeFormat17(ProbeSource& source);
bool ProbeFormat26(ProbeSource& source);
bool ProbeFormat32(ProbeSource& source);

std::unique_ptr<FileReader> NewFormat8Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat9Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat17Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat26Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat32Reader(int32_t portTag);

// 0x8765FEDC files; tried only when nothing else matched. No reader accepts
// them, so they fail to open as unknown files do.
bool ProbeFallback(ProbeSource& source);

}  // namespace quorbel
