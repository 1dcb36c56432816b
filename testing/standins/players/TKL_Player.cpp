// Stand-in of TKL_Player.dll (kind TK, variant T6): the TKLPLAYER_ entries
// over the open libraries' core, for the user-data-start-code header and an
// MPEG-4 stream. Players are made by CreatePlayer and named by their handle.
// Pictures go to the video callback with a record that numbers them, sound to
// the second callback, both with the user value given at registration.
#include "converter/backends/MakerRecords.h"
#include "testing/standins/players/support/MakerPayloads.h"
#include "testing/standins/players/support/TkPlayerEntries.h"

namespace {

constexpr openlibs::LibraryFlavour kFlavour = [] {
  openlibs::LibraryFlavour f = players::kTk;
  f.soundOnlyWhenSwitchedOn = true;  // EnableAudio
  return f;
}();
players::TkPlayerTable tkPlayers{kFlavour};
std::array<std::atomic<int32_t>, openlibs::kPortCount> frameNumbers{};

}  // namespace

TK_DEFINE_PLAYER_ENTRIES(1.0f)
TK_DEFINE_NUMBERED_DECODE()

extern "C" {

OPENLIBS_API int32_t TKLPLAYER_FileOpen(int32_t player, const char* path, int32_t /*mode*/) {
  const int32_t opened = tkPlayers.Call(player, [&](openlibs::PlayerPort& p) { return p.OpenFile(path); });
  if (opened) frameNumbers[size_t(player - players::TkPlayerTable::kFirstHandle)] = 0;
  return opened;
}

}  // extern "C"
