// Stand-in of GVPlaySDK.dll (kind GV, variant G6): the GVPlay_ entries over the
// open libraries' core, for 0x89 packets of MPEG-4 (and of A-law sound), paced
// by the clock the library imports.
#include "openlibs/core/PortTable.h"
#include "testing/standins/players/support/MakerPayloads.h"

namespace {
// Sound packets are decoded only while PlaySound has switched the sound on.
constexpr openlibs::LibraryFlavour kFlavour = [] {
  openlibs::LibraryFlavour f = players::kGv;
  f.soundOnlyWhenSwitchedOn = true;
  return f;
}();
openlibs::PortTable ports{kFlavour};
}  // namespace

#include "testing/standins/players/support/GvPlayerEntries.h"
