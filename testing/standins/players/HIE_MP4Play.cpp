// Stand-in of HIE_MP4Play.dll (kind HE, variants other than CF): the MP4Play_
// entries over the open libraries' core, for a 32-byte "MPG4" header and an
// MPEG-4 stream. The library calls the decode callback in the uniform form
// itself, pictures planar 4:2:0 Y, U, V.
#include "openlibs/core/EntryTable.h"
#include "testing/standins/players/support/MakerPayloads.h"

namespace {
openlibs::PortTable ports{players::kHeMpg4};
}  // namespace

OPENLIBS_DEFINE_ENTRIES(MP4Play_)

extern "C" OPENLIBS_API int32_t MP4Play_SetDisplayCallBack(int32_t port, OpenDisplayCallback callback) {
  return ports.Call(port, [&](openlibs::PlayerPort& p) { return p.SetDisplayCallback(callback); });
}
