#include "converter/backends/FrameAdapters.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace trelvix {

namespace {
// Written by the thread that drives the back ends, read by the libraries'
// playback threads.
std::atomic<DecodeCallback> registeredCallback{nullptr};

// --- TK, YH, LM
std::atomic<int32_t> lastTkFrameNumber{0};
std::atomic<bool> indexComplete{false};
// Where the T9 video adapter joins a planar picture's three planes.
uint8_t t9Assembly[kT9AssemblySize];

DecodeCallback AsDecodeCallback(void* user) { return reinterpret_cast<DecodeCallback>(user); }

// Copies `rows` rows of `width` bytes from a source whose rows are `pitch`
// apart; returns the byte after the last one written.
uint8_t* CopyRows(uint8_t* to, const uint8_t* from, int32_t rows, int32_t width, int32_t pitch) {
  for (int32_t row = 0; row < rows; ++row, to += width, from += pitch) std::memcpy(to, from, size_t(width));
  return to;
}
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

// --- TK, YH, LM ------------------------------------------------------------

void ResetLastTkFrameNumber() { lastTkFrameNumber.store(0); }

void TkVideoAdapter(int32_t port, uint8_t* buffer, int32_t size, const TkFrameRecord* record, void*) {
  const DecodeCallback callback = RegisteredDecodeCallback();
  if (!callback || !record) return;
  const int32_t number = record->frameNumber;
  if (number >= 0 && number <= lastTkFrameNumber.load()) return;
  FrameInfo info{record->width, record->height, number, frametypes::kPlanarI420, record->frameRate};
  callback(port, buffer, size, &info, 0, 0);
  lastTkFrameNumber.store(number);
}

void TkSecondAdapter(int32_t port, uint8_t* buffer, int32_t size, const TkFrameRecord* record, void* user) {
  const DecodeCallback callback = AsDecodeCallback(user);
  if (!callback || !record) return;
  FrameInfo info = record->kind == kTkVideoFrame
                       ? FrameInfo{record->width, record->height, record->frameNumber, frametypes::kPlanarI420,
                                   record->frameRate}
                       : FrameInfo{0, 0, record->frameNumber, frametypes::kPcm16, record->frameRate};
  callback(port, buffer, size, &info, 0, 0);
}

void T9VideoAdapter(int32_t port, const T9VideoRecord* record) {
  if (!record) return;
  const DecodeCallback callback = AsDecodeCallback(record->user);
  if (!callback) return;
  const int32_t w = record->width, h = record->height;
  if (w <= 0 || h <= 0) return;
  FrameInfo info{w, h, record->stamp, frametypes::kPackedUYVY, record->frameRate};
  if (record->format == kT9PackedFormat) {
    const int64_t size = int64_t(w) * h * 2;
    if (!record->data || size > std::numeric_limits<int32_t>::max()) return;
    callback(port, record->data, int32_t(size), &info, 0, 0);
    return;
  }
  // A picture larger than the assembly buffer, or planes whose rows would
  // overlap, is dropped rather than read or written out of bounds.
  const int64_t size = int64_t(w) * h * 3 / 2;
  const int32_t widths[3] = {w, w / 2, w / 2};
  const int32_t rows[3] = {h, h / 2, h / 2};
  if (size > kT9AssemblySize) return;
  for (int plane = 0; plane < 3; ++plane)
    if (!record->planes[plane] || record->doublePitches[plane] / 2 < widths[plane]) return;
  uint8_t* to = t9Assembly;
  for (int plane = 0; plane < 3; ++plane)
    to = CopyRows(to, record->planes[plane], rows[plane], widths[plane], record->doublePitches[plane] / 2);
  info.frameType = frametypes::kPlanarI420;
  callback(port, t9Assembly, int32_t(size), &info, 0, 0);
}

void T9SoundAdapter(int32_t port, const T9SoundRecord* record) {
  if (!record) return;
  const DecodeCallback callback = AsDecodeCallback(record->user);
  if (!callback) return;
  FrameInfo info{0, 0, record->stamp, frametypes::kPcm16, 0};
  callback(port, record->data, record->size, &info, 0, 0);
}

void YhAdapter(int32_t port, int32_t size, uint8_t* buffer, int32_t width, int32_t height, int32_t stamp, int32_t,
               int32_t frameRate) {
  const DecodeCallback callback = RegisteredDecodeCallback();
  if (!callback) return;
  FrameInfo info{width, height, stamp, frametypes::kPlanarI420, frameRate};
  callback(port, buffer, size, &info, 0, 0);
}

void SetIndexCompleteForAdapters(bool complete) { indexComplete.store(complete); }

int32_t LmAdapter(uint8_t* source, const LmFrameRecord* record, uint8_t* destination, int32_t) {
  const int32_t pace = indexComplete.load() ? 1 : 40;
  const DecodeCallback callback = RegisteredDecodeCallback();
  if (!callback || !record || !source) return pace;
  const int32_t w = record->width, h = record->height;
  const int32_t rate = record->rateDenominator != 0 ? record->rateNumerator / record->rateDenominator : 0;
  FrameInfo info{w, h, 0, 0, rate};
  switch (record->format) {
    case kLmPlanarFormat: {
      // Laid out without row padding; a picture the frame buffer cannot hold,
      // or rows that would overlap, is dropped.
      const int64_t written = int64_t(w) * h + int64_t(h) * (w / 2);
      if (!destination || w <= 0 || h <= 0 || record->pitch < w || written > kLmFrameBufferSize ||
          record->size < 0 || record->size > kLmFrameBufferSize)
        return pace;
      const uint8_t* chroma = source + int64_t(record->pitch) * h;
      CopyRows(CopyRows(destination, source, h, w, record->pitch), chroma, h, w / 2, record->pitch / 2);
      info.frameType = frametypes::kPlanarYV12;
      callback(0, destination, record->size, &info, 0, 0);
      return pace;
    }
    case kLmRgb32Format:
      info.frameType = frametypes::kRgb32;
      callback(0, source, record->size, &info, 0, 0);
      return pace;
    case kLmSoundFormat:
      info.frameType = frametypes::kPcm16;
      info.frameRate = 25;
      callback(0, source, record->size, &info, 0, 0);
      return pace;
    default:  // a layout we do not know is not passed on
      return pace;
  }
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
