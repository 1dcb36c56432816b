// Stand-in of HTPLAYSDK.dll (kind HE, variant CF): the MP4Play_
// entries over the open libraries' core, for a 12-byte header and 0xC7
// packets of an MPEG-4 stream. The library calls the decode callback in the uniform form
// itself, pictures planar 4:2:0 Y, U, V.
#include "openlibs/core/EntryTable.h"
#include "testing/standins/players/support/MakerPayloads.h"

namespace {
openlibs::PortTable ports{players::kHeCf};
}  // namespace

OPENLIBS_DEFINE_ENTRIES(MP4Play_)

extern "C" OPENLIBS_API int32_t MP4Play_SetDisplayCallBack(int32_t port, OpenDisplayCallback callback) {
  return ports.Call(port, [&](openlibs::PlayerPort& p) { return p.SetDisplayCallback(callback); });
}
