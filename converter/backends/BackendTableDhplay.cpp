// Kind NH: "dhplay.dll" (our own libdhplay.so, or the maker's on
// TRELVIX_LIBRARY_PATH). Every operation has the standard call form; the
// library calls the converter's DecodeCallback itself and has no display
// callback.
#include "converter/backends/BackendTable.h"

namespace trelvix {

constinit const BackendColumn kDhplayColumn{
    .kind = kKindNH,
    .library = "dhplay.dll",
    .entries = Entries({
        {Operation::OpenFile, "PLAY_OpenFile"},
        {Operation::CloseFile, "PLAY_CloseFile"},
        {Operation::Play, "PLAY_Play"},
        {Operation::Stop, "PLAY_Stop"},
        {Operation::Pause, "PLAY_Pause"},
        {Operation::Fast, "PLAY_Fast"},
        {Operation::Slow, "PLAY_Slow"},
        {Operation::SetVolume, "PLAY_SetVolume"},
        {Operation::PlaySound, "PLAY_PlaySoundShare"},
        {Operation::StopSound, "PLAY_StopSoundShare"},
        {Operation::SetDecCallBack, "PLAY_SetDecCallBack"},
        {Operation::SetFileRefCallBack, "PLAY_SetFileRefCallBack"},
        {Operation::SetFileEndMsg, "PLAY_SetFileEndMsg"},
        {Operation::ThrowBFrameNum, "PLAY_ThrowBFrameNum"},
        {Operation::RefreshPlay, "PLAY_RefreshPlay"},
        {Operation::SetCurrentFrameNum, "PLAY_SetCurrentFrameNum"},
        {Operation::SetPlayPos, "PLAY_SetPlayPos"},
        {Operation::GetPlayPos, "PLAY_GetPlayPos"},
        {Operation::GetFileTotalFrames, "PLAY_GetFileTotalFrames"},
        {Operation::GetFileTime, "PLAY_GetFileTime"},
        {Operation::GetLastError, "PLAY_GetLastError"},
    }),
    .openForm = OpenForm::PortPath,
    .decodeForm = DecodeForm::Direct,
    .reattach = ReattachPolicy::Keep,
    .policy = {.soundRateInFrameRate = true},
};

}  // namespace trelvix
