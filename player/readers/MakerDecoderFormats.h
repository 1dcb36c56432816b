#pragma once
// Formats whose video only a recorder maker's decoder library decodes: per
// FormatId its probe and its reader. The readers hand that library frames in
// the form it expects (maker frame headers kept or rebuilt, packet headers
// removed, empty filler frames).
#include <cstdint>
#include <memory>

#include "player/readers/FileReader.h"
#include "player/readers/ProbeSource.h"

namespace quorbel {

bool ProbeFormat20(ProbeSource& source);
bool ProbeFormat25(ProbeSource& source);
bool ProbeFormat35(ProbeSource& source);
bool ProbeFormat43(ProbeSource& source);
bool ProbeFormat49(ProbeSource& source);
bool ProbeFormat50(ProbeSource& source);
bool ProbeFormat51(ProbeSource& source);

std::unique_ptr<FileReader> NewFormat20Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat25Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat35Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat43Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat49Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat50Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat51Reader(int32_t portTag);

// The 12-byte frame form of the HH5KDecoder library: marker 00 00 01 0E
// (key) or 00 00 01 0B (delta), uint32 payload size, uint32 0.
constexpr uint32_t kMakerFrameHeaderSize = 12;
// Picture sizes as the HH5KDecoder library numbers them.
constexpr int32_t kResolutionD1 = 0;    // 704 x 576
constexpr int32_t kResolutionCif = 2;   // 352 x 288

}  // namespace quorbel
