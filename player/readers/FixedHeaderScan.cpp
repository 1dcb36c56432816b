#include "player/readers/FixedHeaderScan.h"

#include <algorithm>

namespace quorbel::fixedheader {

const uint8_t* ScanCursor::Peek(uint64_t offset, size_t length) {
  if (length > kWindow || offset > fileSize_ || fileSize_ - offset < length) return nullptr;
  if (offset >= windowStart_ && offset - windowStart_ + length <= windowLength_)
    return window_.data() + (offset - windowStart_);
  const size_t want = size_t(std::min<uint64_t>(kWindow, fileSize_ - offset));
  windowStart_ = offset;
  windowLength_ = file_.ReadAt(offset, window_.data(), want);
  return windowLength_ >= length ? window_.data() : nullptr;
}

void FixedHeaderReader::ScanFrames(platform::File& file, uint64_t fileSize) {
  uint64_t pos = 0;
  if (!FirstHeader(file, fileSize, pos)) return;
  ScanCursor cursor(file, fileSize);
  // Records that add no entry (skipped kinds, bytes passed over while looking
  // for a marker) still let a stop request through now and then.
  constexpr uint32_t kStopTestInterval = 1024;
  uint32_t quietSteps = 0;
  while (pos < fileSize) {
    const FrameStep step = ReadStep(cursor, pos);
    if (step.kind == FrameStep::kEnd) return;
    // A record that ends exactly at the end of the file is whole and counts;
    // one that runs past it was cut off.
    if (step.kind != FrameStep::kResync && step.recordEnd > fileSize) return;
    if (step.kind == FrameStep::kKey || step.kind == FrameStep::kDelta) {
      const bool isDelta = step.kind == FrameStep::kDelta;
      const bool go = ownClock_ ? AddOwnClockEntry(step.frameOffset, step.frameSize, step.time, isDelta)
                                : AddIndexEntry(step.frameOffset, step.frameSize, 0, isDelta);
      if (!go) return;
    } else {
      if (step.kind == FrameStep::kSkip) OnSkipped(step);
      if (++quietSteps % kStopTestInterval == 0 && StopRequested()) return;
    }
    if (step.next <= pos) return;  // a header that does not move the scan on is damaged
    pos = step.next;
  }
}

}  // namespace quorbel::fixedheader
