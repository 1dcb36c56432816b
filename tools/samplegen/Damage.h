#pragma once
// Damage done to a written recording after the fact, as disks and power cuts
// do it, with the index a reader that resynchronises builds from the damaged
// file and the bytes it reports as skipped.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/samplegen/RecordingWriter.h"

namespace samplegen {

struct DamagedRecording {
  std::vector<WrittenFrame> index;  // the frames left, times renumbered where the clock is synthetic
  uint64_t skippedBytes = 0;        // from the first damaged header to the next intact one
  uint64_t firstSkipped = 0;
  std::string error;
  bool ok() const { return error.empty(); }
};

// Breaks the header of frame number frame (its first four bytes 0xEE, the
// rest zero): that frame is lost, the next one is found again.
DamagedRecording DamageFrameHeader(const WrittenRecording& written, const RecordingOptions& options,
                                   const std::string& path, size_t frame);

// Overwrites length bytes with junk (more where the last header it reaches
// would be covered only in part), starting at the first frame header at or
// after offset near: the frames whose headers the junk covers are lost.
DamagedRecording OverwriteWithJunk(const WrittenRecording& written, const RecordingOptions& options,
                                   const std::string& path, uint64_t near, uint64_t length);

}  // namespace samplegen
