// libPlayCtrl.so: the PlayM4_ entries over the shared core, for recordings
// of a 40-byte "IMKH" (or "4HKH", "4MKH") header followed by an MPEG
// program stream. Pictures are planar 4:2:0 with V before U, as callers of
// this library expect of frame type 3; sound is delivered only while
// switched on with PlayM4_PlaySoundShare.
#include "openlibs/core/EntryTable.h"

namespace {
constexpr openlibs::LibraryFlavour kFlavour{
    .demuxer = "mpeg", .findPayload = &openlibs::ImkhPayload, .chromaVFirst = true, .soundOnlyWhenSwitchedOn = true};
openlibs::PortTable ports{kFlavour};
}  // namespace

OPENLIBS_DEFINE_ENTRIES(PlayM4_)

// Called with every picture, after the decode callback.
extern "C" OPENLIBS_API int32_t PlayM4_SetDisplayCallBack(int32_t port, OpenDisplayCallback callback) {
  return ports.Call(port, [&](openlibs::PlayerPort& p) { return p.SetDisplayCallback(callback); });
}
