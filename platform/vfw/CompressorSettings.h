#pragma once
// The settings of an MPEG-4 family compressor and their state record
// (ICM_GETSTATE / ICM_SETSTATE, layout in Vfw.h at ICSTATE_SIZE).
#include <cstddef>
#include <cstdint>

#include "platform/vfw/Vfw.h"

namespace vfw {

struct CompressorSettings {
  static constexpr DWORD kDefaultQuality = 7500;
  static constexpr DWORD kMaxKeyRate = 1u << 20;

  DWORD quality = kDefaultQuality;  // 0..10000, for ICQUALITY_DEFAULT
  double rateTargetKbps = 0;        // 0: none
  DWORD keyRate = 0;                // 0: only the first frame and forced ones
  DWORD word28 = 0;                 // kept for the caller
  DWORD word100 = 0;                // kept for the caller
  // From ICM_COMPRESS_FRAMES_INFO.
  LONG dataRate = 0;  // bytes per second, 0: none
  DWORD rate = 25, scale = 1;

  void Serialize(uint8_t* out) const;
  // False (and nothing changed) when the record is not ours or holds
  // impossible values.
  bool Deserialize(const uint8_t* in, size_t size);
};

constexpr size_t kMinStateBytes = 104;

}  // namespace vfw
