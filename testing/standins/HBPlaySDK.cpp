// Stand-in for HBPlaySDK.dll (MPEG-4). Controls: "fail-create", "fail-decode",
// "capacity-zero" (states no capacity), "pending" (pictures reported as still
// held after each frame).
#include <cstring>

#include "player/decoders/MakerDecoderEntries.h"
#include "testing/standins/StandInCore.h"

using namespace standin;

namespace {
struct Stream {
  PictureStream pictures{Codec::MPEG4};
  // How many more calls report pictures still held, as set by the "pending" control.
  int pending = 0;
};
}  // namespace

extern "C" {

MakerHandle HB_PLAY_OpenStream(const uint8_t*, int32_t) {
  Record("HB_PLAY_OpenStream");
  // The plain open always fails; only HB_PLAY_OpenStreamEx makes a stream.
  return nullptr;
}

MakerHandle HB_PLAY_OpenStreamEx(const uint8_t* header, int32_t length,
                                                                      int32_t mode) {
  // The header must be 64 bytes, begin with "HBGKBMWH" and have 3 at byte 8.
  const bool good = header && length == 64 && std::memcmp(header, "HBGKBMWH", 8) == 0 && header[8] == 3;
  Record("HB_PLAY_OpenStreamEx(%s, %d, %d)", good ? "HBGKBMWH 3" : "bad header", length, mode);
  if (!good || Control("fail-create")) return nullptr;
  return new Stream;
}

int32_t HB_PLAY_CloseStream(MakerHandle handle) {
  Record("HB_PLAY_CloseStream");
  delete static_cast<Stream*>(handle);
  return 1;
}

#ifndef STANDIN_WITHOUT_DECODE
int32_t HB_PLAY_DecodeOneFrame(MakerHandle handle, const uint8_t* frame,
                                                                    int32_t size, int32_t flags, HbFrameRecord* record,
                                                                    int32_t* pending) {
  Record("HB_PLAY_DecodeOneFrame(%s, %d, 0x%x, capacity %d, buffer %s, pending %d)", PointerText(frame), size, flags,
         record->capacity, PointerText(record->buffer), *pending);
  auto* s = static_cast<Stream*>(handle);
  if (frame) {
    if (Control("fail-decode") || !s->pictures.Decode(frame, size)) return 0;
    // Each decoded frame resets the count to the control's value, 0 when unset; a call with no
    // frame counts it down by one.
    s->pending = Control("pending");
  } else if (s->pending > 0) {
    --s->pending;
  }
  *pending = s->pending;
  // A call without a buffer is a size query: it stores the picture size, or 0 under
  // "capacity-zero", and returns 0.
  if (!record->buffer) {
    record->capacity = Control("capacity-zero") ? 0 : s->pictures.PictureSize();
    return 0;
  }
  // Nothing is copied when no picture exists yet or the stated capacity is too small.
  if (!s->pictures.HasPicture() || record->capacity < s->pictures.PictureSize()) return 0;
  // Copies the planes Y, then U, then V.
  s->pictures.CopyPlanar(record->buffer, false);
  record->width = s->pictures.Width();
  record->height = s->pictures.Height();
  return 1;
}
#endif

}  // extern "C"
