// Stand-in of TK7_Player.dll (kind TK, variant T7): TKL_Player's entries for
// recordings with the 128-byte "TRKS" header, whose positions are percent and
// whose FileOpen takes no mode.
#include "converter/backends/MakerRecords.h"
#include "testing/standins/players/support/MakerPayloads.h"
#include "testing/standins/players/support/TkPlayerEntries.h"

namespace {

constexpr openlibs::LibraryFlavour kFlavour = [] {
  openlibs::LibraryFlavour f = players::kTkT7;
  f.soundOnlyWhenSwitchedOn = true;  // EnableAudio
  return f;
}();
players::TkPlayerTable tkPlayers{kFlavour};
std::array<std::atomic<int32_t>, openlibs::kPortCount> frameNumbers{};

}  // namespace

TK_DEFINE_PLAYER_ENTRIES(100.0f)
TK_DEFINE_NUMBERED_DECODE()

extern "C" {

OPENLIBS_API int32_t TKLPLAYER_FileOpen(int32_t player, const char* path) {
  const int32_t opened = tkPlayers.Call(player, [&](openlibs::PlayerPort& p) { return p.OpenFile(path); });
  if (opened) frameNumbers[size_t(player - players::TkPlayerTable::kFirstHandle)] = 0;
  return opened;
}

}  // extern "C"
