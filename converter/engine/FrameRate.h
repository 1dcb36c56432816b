#pragma once
// A video frame rate as AVI stream headers hold it: rate / scale frames per
// second, so that rates below one picture a second keep their value.
#include <cstdint>
#include <limits>

namespace trelvix {

struct FrameRate {
  uint32_t rate = 25;
  uint32_t scale = 1;
  bool operator==(const FrameRate&) const = default;
};

// Microseconds per frame at this rate, at most INT32_MAX.
inline int32_t MicrosecondsPerFrame(FrameRate rate) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  if (rate.rate == 0) return kMax;
  const uint64_t us = uint64_t(rate.scale) * 1000000u / rate.rate;
  return us > uint64_t(kMax) ? kMax : int32_t(us);
}

}  // namespace trelvix
