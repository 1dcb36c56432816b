// Kind DH: the converter's stream back end over "MP4.dll" (our own
// libMP4.so, or the maker's on TRELVIX_LIBRARY_PATH). Mp4StreamPlayer
// serves every operation; the column holds the policy.
#include "converter/backends/BackendTable.h"
#include "converter/streams/Mp4StreamPlayer.h"

namespace trelvix {
namespace {
std::unique_ptr<StreamPlayer> MakeMp4StreamPlayer() { return std::make_unique<Mp4StreamPlayer>(); }
}  // namespace

constinit const BackendColumn kMp4StreamColumn{
    .kind = kKindDH,
    .library = "MP4.dll",
    .policy = {.sideAudioReader = true, .fastAfterPlay = true},
    .makeStreamPlayer = &MakeMp4StreamPlayer,
};

}  // namespace trelvix
