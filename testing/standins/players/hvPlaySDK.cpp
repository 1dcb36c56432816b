// Stand-in of hvPlaySDK.dll (kind GV, variants other than G6): the GVPlay_ entries over the
// open libraries' core, for 0x89 packets of MPEG-4, paced by the clock the
// library imports.
#include "openlibs/core/PortTable.h"
#include "testing/standins/players/support/MakerPayloads.h"

namespace {
openlibs::PortTable ports{players::kGv};
}  // namespace

#include "testing/standins/players/support/GvPlayerEntries.h"
