// Kind HK: "PlayCtrl.dll" (our own libPlayCtrl.so, or the maker's on
// TRELVIX_LIBRARY_PATH). Every operation has the standard call form; the
// library calls the converter's DecodeCallback itself, and its frame type 3
// is a Y, V, U picture.
#include "converter/backends/BackendTable.h"

namespace trelvix {

constinit const BackendColumn kPlayCtrlColumn{
    .kind = kKindHK,
    .library = "PlayCtrl.dll",
    .entries = Entries({
        {Operation::OpenFile, "PlayM4_OpenFile"},
        {Operation::CloseFile, "PlayM4_CloseFile"},
        {Operation::Play, "PlayM4_Play"},
        {Operation::Stop, "PlayM4_Stop"},
        {Operation::Pause, "PlayM4_Pause"},
        {Operation::Fast, "PlayM4_Fast"},
        {Operation::Slow, "PlayM4_Slow"},
        {Operation::SetVolume, "PlayM4_SetVolume"},
        {Operation::PlaySound, "PlayM4_PlaySoundShare"},
        {Operation::StopSound, "PlayM4_StopSoundShare"},
        {Operation::SetDecCallBack, "PlayM4_SetDecCallBack"},
        {Operation::SetDisplayCallBack, "PlayM4_SetDisplayCallBack"},
        {Operation::SetFileRefCallBack, "PlayM4_SetFileRefCallBack"},
        {Operation::SetFileEndMsg, "PlayM4_SetFileEndMsg"},
        {Operation::ThrowBFrameNum, "PlayM4_ThrowBFrameNum"},
        {Operation::RefreshPlay, "PlayM4_RefreshPlay"},
        {Operation::SetCurrentFrameNum, "PlayM4_SetCurrentFrameNum"},
        {Operation::SetPlayPos, "PlayM4_SetPlayPos"},
        {Operation::GetPlayPos, "PlayM4_GetPlayPos"},
        {Operation::GetFileTotalFrames, "PlayM4_GetFileTotalFrames"},
        {Operation::GetFileTime, "PlayM4_GetFileTime"},
        {Operation::GetLastError, "PlayM4_GetLastError"},
    }),
    .openForm = OpenForm::PortPath,
    .decodeForm = DecodeForm::Direct,
    .reattach = ReattachPolicy::Keep,
    .policy = {.soundAfterPlay = SoundSwitch::PlaySound, .type3IsYV12 = true, .soundRateInFrameRate = true},
};

}  // namespace trelvix
