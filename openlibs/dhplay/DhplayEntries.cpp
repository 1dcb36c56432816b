// libdhplay.so: the PLAY_ entries over the shared core, for recordings made
// of "DHAV" packets (with or without a "DAHUA" file header). Pictures are
// planar 4:2:0, Y, U, V; sound reaches the decode callback whenever one is
// registered.
#include "openlibs/core/EntryTable.h"

namespace {
constexpr openlibs::LibraryFlavour kFlavour{
    .demuxer = "dhav", .chromaVFirst = false, .soundOnlyWhenSwitchedOn = false};
openlibs::PortTable ports{kFlavour};
}  // namespace

OPENLIBS_DEFINE_ENTRIES(PLAY_)
