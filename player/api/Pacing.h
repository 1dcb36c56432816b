#pragma once
// Pacing of the window road: after each frame the playback thread waits the
// interval between that frame's stamp and the previous one, scaled by the
// speed factor. Pure, so schedules are tested without a clock.
#include <cstdint>
#include <limits>

namespace quorbel {

// The wait after a frame when there is no previous stamp (a start, a resume,
// a discontinuity).
constexpr uint32_t kFirstFrameWaitMs = 40;
// Longer waits are not waited at all: the stamps jumped (a gap in the
// recording, a stamp going backwards, or a very slow speed).
constexpr uint32_t kDiscontinuityMs = 600;

// The wait after a frame stamped `stamp` when the frame before was stamped
// prevStamp (0: none). The interval is an unsigned 32-bit difference, so a
// stamp that goes backwards gives a huge wait that the discontinuity rule
// drops. Truncated toward zero; saturates instead of overflowing.
inline uint32_t PacingWait(uint32_t prevStamp, uint32_t stamp, float speedFactor) {
  const uint32_t delta = prevStamp == 0 ? kFirstFrameWaitMs : stamp - prevStamp;
  const double scaled = double(delta) * double(speedFactor);
  if (!(scaled > 0.0)) return 0;
  if (scaled >= double(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return uint32_t(scaled);
}

// The pacing state of one playback thread.
class Pacer {
 public:
  // The wait before the next read. A wait above kDiscontinuityMs becomes no
  // wait at all and forgets the previous stamp.
  uint32_t NextWait() {
    if (wait_ > kDiscontinuityMs) {
      wait_ = 0;
      prevStamp_ = 0;
    }
    return wait_;
  }
  void AfterFrame(uint32_t stamp, float speedFactor) {
    wait_ = PacingWait(prevStamp_, stamp, speedFactor);
    prevStamp_ = stamp;
  }
  // After a pause the next frame counts as the first.
  void Restart() { prevStamp_ = 0; }
  // No frame was read: read again at once.
  void NoFrame() { wait_ = 0; }

 private:
  uint32_t wait_ = 0;
  uint32_t prevStamp_ = 0;
};

}  // namespace quorbel
