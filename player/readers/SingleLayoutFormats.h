#pragma once
// Further single-layout formats: one frame layout each. Per FormatId: its
// probe and its reader. FormatId 23 is tried only when a file is opened,
// never by the Probe export.
#include <cstdint>
#include <memory>

#include "player/readers/FileReader.h"
#include "player/readers/ProbeSource.h"

namespace quorbel {

// Record chains (SingleLayoutFormats.cpp).
bool ProbeFormat23(ProbeSource& source);
bool ProbeFormat28(ProbeSource& source);
bool ProbeFormat31(ProbeSource& source);
bool ProbeFormat46(ProbeSource& source);
bool ProbeFormat47(ProbeSource& source);
// Chunks with four-character ids (SingleLayoutChunks.cpp).
bool ProbeFormat34(ProbeSource& source);
bool ProbeFormat38(ProbeSource& source);
// A table of frame offsets (SingleLayoutOffsetTable.cpp).
bool ProbeFormat39(ProbeSource& source);

std::unique_ptr<FileReader> NewFormat23Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat28Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat31Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat34Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat38Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat39Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat46Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat47Reader(int32_t portTag);

// FormatId 31 writes this MPEG-4 video object and video object layer header
// over bytes 10 to 28 of every key frame: the recorder's own is not usable.
inline constexpr uint8_t kFormat31ObjectHeader[19] = {0x00, 0x00, 0x01, 0x04, 0x00, 0x00, 0x01, 0x20, 0x00, 0x84,
                                                      0x40, 0x06, 0x68, 0x58, 0x21, 0x20, 0xA3, 0x1F, 0x00};
// FormatId 39 puts these H.264 parameter sets in front of every key frame.
inline constexpr uint8_t kFormat39ParameterSets[21] = {0x00, 0x00, 0x00, 0x01, 0x67, 0x42, 0x00, 0x1E, 0x9A, 0x74, 0x0B,
                                                       0x04, 0xB2, 0x00, 0x00, 0x00, 0x01, 0x68, 0xCE, 0x32, 0x28};

}  // namespace quorbel
