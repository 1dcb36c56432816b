// Stand-in for EEoPlaySdk.dll (MPEG-4, pictures packed Y0 U Y1 V): 16 stream
// slots. Controls: "fail-create", "fail-decode".
#include <memory>
#include <mutex>
#include <vector>

#include "player/decoders/MakerDecoderEntries.h"
#include "testing/standins/StandInCore.h"

using namespace standin;

namespace {
// The width and height given at open, which each decoded picture must match, and the packed
// picture handed back to the caller.
struct Stream {
  PictureStream pictures{Codec::MPEG4};
  int width = 0, height = 0;
  std::vector<uint8_t> packed;
};
// Guards the slot table for opening, closing and lookup.
std::mutex gSlotsMutex;
std::unique_ptr<Stream> gSlots[16];

[[maybe_unused]] Stream* SlotStream(int32_t slot) {
  std::lock_guard lock(gSlotsMutex);
  // A slot outside 0..15, or one never opened, gives null.
  return slot >= 0 && slot < 16 ? gSlots[slot].get() : nullptr;
}
}  // namespace

extern "C" {

int32_t PlayInit() {
  Record("PlayInit");
  return 1;
}

int32_t PlayOpenStream(int32_t slot, EEoStreamParameters p) {
  Record("PlayOpenStream(%d, %d, %d, %d x %d, %d, %d)", slot, p.kind, p.reserved0, p.width, p.height, p.reserved1,
         p.reserved2);
  // Only kind 6 and a slot in 0..15 are accepted; opening a slot already in use fails too.
  if (slot < 0 || slot >= 16 || p.kind != 6 || Control("fail-create")) return -1;
  std::lock_guard lock(gSlotsMutex);
  if (gSlots[slot]) return -1;
  gSlots[slot] = std::make_unique<Stream>();
  gSlots[slot]->width = p.width;
  gSlots[slot]->height = p.height;
  return 0;
}

#ifndef STANDIN_WITHOUT_DECODE
int32_t PlayDecodeVideo(int32_t slot, const uint8_t* frame, int32_t size,
                                                             uintptr_t* pictureOrSize, uintptr_t* framePointer) {
  // The caller is expected to pass the frame size and frame pointer in the two output words; a
  // mismatch is only recorded, not rejected.
  const bool agreed = *pictureOrSize == uintptr_t(size) && *framePointer == reinterpret_cast<uintptr_t>(frame);
  Record("PlayDecodeVideo(%d, %s, %d, %s)", slot, PointerText(frame), size, agreed ? "size and frame" : "other values");
  Stream* s = SlotStream(slot);
  if (!s || Control("fail-decode") || !s->pictures.Decode(frame, size)) return 0;
  // A picture whose size differs from the one given at open returns 0.
  if (s->pictures.Width() != s->width || s->pictures.Height() != s->height) return 0;
  // Two bytes per pixel: 352 x 288 gives 202752 bytes.
  s->packed.resize(size_t(s->width) * size_t(s->height) * 2);
  s->pictures.CopyPacked422(s->packed.data());
  *pictureOrSize = reinterpret_cast<uintptr_t>(s->packed.data());
  return 1;
}
#endif

int32_t PlayCloseStream(int32_t slot) {
  Record("PlayCloseStream(%d)", slot);
  std::lock_guard lock(gSlotsMutex);
  // Closing an out-of-range or unopened slot returns -1.
  if (slot < 0 || slot >= 16 || !gSlots[slot]) return -1;
  gSlots[slot].reset();
  return 0;
}

}  // extern "C"
