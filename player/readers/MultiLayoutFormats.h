#pragma once
// The multi-layout and packetised family: formats with several header
// layouts told apart by their first frame (2, 53), frames split into packets
// that the reader joins again (24, 27, 45), and frame records kept in blocks
// (21). Per FormatId: its probe and its reader.
#include <cstdint>
#include <memory>

#include "player/readers/FileReader.h"
#include "player/readers/ProbeSource.h"

namespace quorbel {

bool ProbeFormat2(ProbeSource& source);
bool ProbeFormat21(ProbeSource& source);
bool ProbeFormat24(ProbeSource& source);
bool ProbeFormat27(ProbeSource& source);
bool ProbeFormat45(ProbeSource& source);
bool ProbeFormat53(ProbeSource& source);

std::unique_ptr<FileReader> NewFormat2Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat21Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat24Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat27Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat45Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat53Reader(int32_t portTag);

}  // namespace quorbel
