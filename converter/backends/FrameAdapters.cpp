#include "converter/backends/FrameAdapters.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace trelvix {

namespace {
// Written by the thread that drives the back ends, read by the libraries'
// playback threads.
std::atomic<DecodeCallback> registeredCallback{nullptr};
}  // namespace

void SetRegisteredDecodeCallback(DecodeCallback callback) { registeredCallback.store(callback); }

DecodeCallback RegisteredDecodeCallback() { return registeredCallback.load(); }

int32_t RoundFrameRate(float rate) {
  const double r = rate;
  // Converting NaN or an out-of-range value to int is undefined; treat it as no rate.
  if (!std::isfinite(r) || r < 0.0 || r >= double(std::numeric_limits<int32_t>::max())) return 0;
  const double whole = std::floor(r);
  return int32_t(whole) + (r - whole > 0.49999 ? 1 : 0);
}

void FrameRecordAdapter(int32_t port, const uint8_t* buffer, int32_t size, const DecFrameInfo* record) {
  const DecodeCallback callback = RegisteredDecodeCallback();
  if (!callback || !record) return;
  FrameInfo info{record->width, record->height, record->stamp, record->frameType,
                 RoundFrameRate(record->frameRate)};
  // The receiver may work on the buffer in place (it does so only for sound,
  // which this library never delivers); the library's decoder owns writable
  // memory behind it.
  callback(port, const_cast<uint8_t*>(buffer), size, &info, 0, 0);
}

// --- JP ----------------------------------------------------------------------
void JpFrameAdapter(int32_t port, uint8_t* buffer, int32_t size, int32_t width, int32_t height, int32_t stamp,
                    int32_t, int32_t) {
  const DecodeCallback callback = RegisteredDecodeCallback();
  if (!callback) return;
  FrameInfo info{width, height, stamp, frametypes::kPlanarI420, 25};
  callback(port, buffer, size, &info, 0, 0);
}

}  // namespace trelvix
