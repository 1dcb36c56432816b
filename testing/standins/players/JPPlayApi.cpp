// Stand-in of JPPlayApi.dll (kind JP, variant J4): the Player_ entries over the
// open libraries' core, for 32-byte frame headers around H.264, paced by the
// clock the library imports.
#include "openlibs/core/PortTable.h"
#include "testing/standins/players/support/MakerPayloads.h"

namespace {
openlibs::PortTable ports{players::kJp};
}  // namespace

#include "testing/standins/players/support/JpPlayerEntries.h"
