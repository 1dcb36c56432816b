// Stand-in of PlaySdk.dll (kind TE): the PlayM4_ entries over the open
// libraries' core, for 16-byte block headers around an MPEG-4 stream.
// Positions are percent (0..100) on this library's side; pictures reach the
// decode callback in the uniform form, planar 4:2:0 Y, U, V.
#include "openlibs/core/EntryTable.h"
#include "testing/standins/players/support/MakerPayloads.h"

namespace {
openlibs::PortTable ports{players::kTe};
}  // namespace

OPENLIBS_DEFINE_ENTRIES_BUT_POSITION(PlayM4_)

extern "C" {

OPENLIBS_API int32_t PlayM4_SetPlayPos(int32_t port, float percent) {
  if (!(percent >= 0.0f && percent <= 100.0f)) return 0;
  return ports.Call(port, [&](openlibs::PlayerPort& p) { return p.SeekPosition(percent / 100.0f); });
}

OPENLIBS_API float PlayM4_GetPlayPos(int32_t port) {
  return ports.Query(port, 0.0f, [](openlibs::PlayerPort& p) { return p.Position() * 100.0f; });
}

OPENLIBS_API int32_t PlayM4_SetDisplayCallBack(int32_t port, OpenDisplayCallback callback) {
  return ports.Call(port, [&](openlibs::PlayerPort& p) { return p.SetDisplayCallback(callback); });
}

}  // extern "C"
