#pragma once
// What the AVI writer knows about one stream while the file is written.
#include <cstdint>
#include <vector>

#include "platform/vfw/OpenDmlIndex.h"
#include "platform/vfw/Vfw.h"

namespace vfw {

struct AviStreamRecord {
  AVISTREAMINFOA info{};
  std::vector<uint8_t> format;  // 'strf' contents
  bool formatSet = false;
  uint32_t chunkId = 0;  // "00dc", "01wb", ...
  uint32_t indexId = 0;  // "ix00", ...
  uint64_t length = 0;   // in stream samples (dwScale / dwRate seconds each)
  uint64_t bytes = 0;
  uint32_t largestChunk = 0;
  StandardIndex pending;                // chunks of the current RIFF not yet in an 'ix##'
  std::vector<SuperIndexEntry> super;  // the 'ix##' chunks written so far

  bool IsVideo() const { return info.fccType == streamtypeVIDEO; }
  bool CountsBytes() const { return info.dwSampleSize > 0; }
};

}  // namespace vfw
