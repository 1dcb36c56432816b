// Stand-in of PlayCtrl.dll (kind HK) over the open libraries' core, as our
// own libPlayCtrl.so, except that its sound blocks reach the decode callback
// with a frame type that names no sound format (kOddSoundType). Pictures pass
// unchanged.
#include <atomic>

#include "openlibs/core/EntryTable.h"

namespace {

constexpr int32_t kOddSoundType = 102;

constexpr openlibs::LibraryFlavour kFlavour{
    .demuxer = "mpeg", .findPayload = &openlibs::ImkhPayload, .chromaVFirst = true, .soundOnlyWhenSwitchedOn = true};
openlibs::PortTable ports{kFlavour};

std::atomic<OpenDecodeCallback> registered{nullptr};

void RetypeSound(int32_t port, uint8_t* buffer, int32_t size, OpenFrameInfo* info, int32_t reserved1,
                 int32_t reserved2) {
  const OpenDecodeCallback callback = registered.load();
  if (callback == nullptr) return;
  if (info == nullptr || info->width != 0) return callback(port, buffer, size, info, reserved1, reserved2);
  OpenFrameInfo sound = *info;
  sound.frameType = kOddSoundType;
  callback(port, buffer, size, &sound, reserved1, reserved2);
}

}  // namespace

// The core's own entry is defined under another name; the one callers find
// is below.
#define PlayM4_SetDecCallBack CoreSetDecCallBack
OPENLIBS_DEFINE_ENTRIES(PlayM4_)
#undef PlayM4_SetDecCallBack

extern "C" OPENLIBS_API int32_t PlayM4_SetDecCallBack(int32_t port, OpenDecodeCallback callback) {
  registered = callback;
  return CoreSetDecCallBack(port, callback != nullptr ? &RetypeSound : nullptr);
}
