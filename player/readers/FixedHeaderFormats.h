/*
 * Declares, per format number, a probe that reads the start of a ProbeSource and returns whether
 * the bytes fit that frame layout, and a factory that returns a caller-owned FileReader for that
 * layout, given a port tag.
 */
#pragma once
// The fixed-header family: recordings stored as a plain sequence of frames,
// each behind a fixed-size header. Per FormatId: its probe and its reader.
#include <cstdint>
#include <memory>

#include "player/readers/FileReader.h"
#include "player/readers/ProbeSource.h"

namespace quorbel {

// Format 1 has no magic, so its probe accepts when the nonzero start time at offset 4 reappears at
// offset 20 and width and height are nonzero multiples of 16.
bool ProbeFormat1(ProbeSource& source);
bool ProbeFormat3(ProbeSource& source);
// Follows the first-frame offset stored at byte 28 and accepts only when the byte 3 past it is
// zero.
bool ProbeFormat4(ProbeSource& source);
bool ProbeFormat5(ProbeSource& source);
bool ProbeFormat6(ProbeSource& source);
bool ProbeFormat7(ProbeSource& source);
bool ProbeFormat11(ProbeSource& source);
bool ProbeFormat13(ProbeSource& source);
bool ProbeFormat14(ProbeSource& source);
// Tries the 16-byte packet layout, then the 24-byte one, each over at most 50 packets.
bool ProbeFormat15(ProbeSource& source);
bool ProbeFormat16(ProbeSource& source);
bool ProbeFormat18(ProbeSource& source);
bool ProbeFormat19(ProbeSource& source);

std::unique_ptr<FileReader> NewFormat1Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat3Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat4Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat5Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat6Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat7Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat11Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat13Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat14Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat15Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat16Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat18Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat19Reader(int32_t portTag);

}  // namespace quorbel
