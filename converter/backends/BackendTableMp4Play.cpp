// Kind HE: "HTPLAYSDK.dll" for variant CF, "HIE_MP4Play.dll" for the others.
// Every operation has the standard call form and the library calls the
// converter's DecodeCallback itself; a job ends with Stop only, the library
// being released at the next job's start.
#include "converter/backends/BackendTable.h"

namespace trelvix {
namespace {
constexpr VariantLibrary kHeLibraries[] = {{kVariantCF, "HTPLAYSDK.dll"}};
}  // namespace

constinit const BackendColumn kMp4PlayColumn{
    .kind = kKindHE,
    .library = "HIE_MP4Play.dll",
    .variantLibraries = kHeLibraries,
    .entries = Entries({
        {Operation::OpenFile, "MP4Play_OpenFile"},
        {Operation::CloseFile, "MP4Play_CloseFile"},
        {Operation::Play, "MP4Play_Play"},
        {Operation::Stop, "MP4Play_Stop"},
        {Operation::Pause, "MP4Play_Pause"},
        {Operation::Fast, "MP4Play_Fast"},
        {Operation::Slow, "MP4Play_Slow"},
        {Operation::SetVolume, "MP4Play_SetVolume"},
        {Operation::PlaySound, "MP4Play_PlaySoundShare"},
        {Operation::StopSound, "MP4Play_StopSoundShare"},
        {Operation::SetDecCallBack, "MP4Play_SetDecCallBack"},
        {Operation::SetDisplayCallBack, "MP4Play_SetDisplayCallBack"},
        {Operation::SetFileRefCallBack, "MP4Play_SetFileRefCallBack"},
        {Operation::SetFileEndMsg, "MP4Play_SetFileEndMsg"},
        {Operation::ThrowBFrameNum, "MP4Play_ThrowBFrameNum"},
        {Operation::RefreshPlay, "MP4Play_RefreshPlay"},
        {Operation::SetCurrentFrameNum, "MP4Play_SetCurrentFrameNum"},
        {Operation::SetPlayPos, "MP4Play_SetPlayPos"},
        {Operation::GetPlayPos, "MP4Play_GetPlayPos"},
        {Operation::GetFileTotalFrames, "MP4Play_GetFileTotalFrames"},
        {Operation::GetFileTime, "MP4Play_GetFileTime"},
        {Operation::GetLastError, "MP4Play_GetLastError"},
    }),
    .openForm = OpenForm::PortPath,
    .decodeForm = DecodeForm::Direct,
    .reattach = ReattachPolicy::KeepIfSameVariant,
    .policy = {.indexCallback = true,
               .waitForIndex = true,
               .sideAudioReader = true,
               .releaseAtNextStart = true,
               .soundAlwaysType100 = true,
               .sideSoundUntilPicture = true},
};

}  // namespace trelvix
