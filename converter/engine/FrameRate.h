#pragma once
// A video frame rate as AVI stream headers hold it: rate / scale frames per
// second, so that rates below one picture a second keep their value.
#include <cstdint>

namespace trelvix {

struct FrameRate {
  uint32_t rate = 25;
  uint32_t scale = 1;
  bool operator==(const FrameRate&) const = default;
};

}  // namespace trelvix
