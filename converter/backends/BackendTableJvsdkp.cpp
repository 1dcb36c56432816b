// Kind JV: "JVSDKP.dll", JVSP_ entries (two with a Hik_PlayM4_ name). The SDK
// is initialised at Attach (InitSDK(0) is the result) and released at
// Detach; pictures arrive in the library's own frame record, through the
// frame-record adapter.
#include "converter/backends/BackendTable.h"
#include "converter/backends/PlayerBackend.h"

namespace trelvix {
namespace {

// Attach hook: the window is ignored and InitSDK is called with 0, its return deciding Attach, so
// 0 fails it; a library without the entry attaches with 1.
int32_t InitSdk(PlayerBackend& backend, platform::WindowHandle) {
  auto init = backend.Special<int32_t (*)(int32_t)>(SpecialEntry::InitSDK);
  return init ? init(0) : 1;
}

// Detach hook, called before the library is unloaded; a missing ReleaseSDK entry is skipped and
// the release result is not used.
void ReleaseSdk(PlayerBackend& backend) {
  if (auto release = backend.Special<int32_t (*)()>(SpecialEntry::ReleaseSDK)) release();
}

}  // namespace

// Names an entry for all 22 operations. FrameRecord: SetDecCallBack hands the library the
// frame-record adapter with a reserved argument instead of the converter's callback. Keep:
// attaching JV again keeps binding, port and window. No flags, so GetFileTime counts seconds, and
// no policy, so KindPolicy's defaults hold.
constinit const BackendColumn kJvsdkpColumn{
    .kind = kKindJV,
    .library = "JVSDKP.dll",
    .entries = Entries({
        {Operation::OpenFile, "JVSP_OpenFile"},
        {Operation::CloseFile, "JVSP_CloseFile"},
        {Operation::Play, "JVSP_Play"},
        {Operation::Stop, "JVSP_Stop"},
        {Operation::Pause, "JVSP_Pause"},
        {Operation::Fast, "JVSP_Fast"},
        {Operation::Slow, "JVSP_Slow"},
        {Operation::SetVolume, "JVSP_SetVolume"},
        {Operation::PlaySound, "JVSP_PlaySoundShare"},
        {Operation::StopSound, "JVSP_StopSoundShare"},
        {Operation::SetDecCallBack, "JVSP_SetDecCallBack"},
        {Operation::SetDisplayCallBack, "Hik_PlayM4_SetDisplayCallBack"},
        {Operation::SetFileRefCallBack, "JVSP_SetFileRefCallBack"},
        {Operation::SetFileEndMsg, "JVSP_SetFileEndMsg"},
        {Operation::ThrowBFrameNum, "Hik_PlayM4_ThrowBFrameNum"},
        {Operation::RefreshPlay, "JVSP_RefreshWindow"},
        {Operation::SetCurrentFrameNum, "JVSP_SetCurrentFrameNum"},
        {Operation::SetPlayPos, "JVSP_SetPlayPos"},
        {Operation::GetPlayPos, "JVSP_GetPlayPos"},
        {Operation::GetFileTotalFrames, "JVSP_GetTotalFrames"},
        {Operation::GetFileTime, "JVSP_GetFileTime"},
        {Operation::GetLastError, "JVSP_GetLastError"},
    }),
    .specialEntries = SpecialEntries({
        {SpecialEntry::InitSDK, "JVSP_InitSDK"},
        {SpecialEntry::ReleaseSDK, "JVSP_ReleaseSDK"},
    }),
    .openForm = OpenForm::PortPath,
    .decodeForm = DecodeForm::FrameRecord,
    .reattach = ReattachPolicy::Keep,
    .hooks = {.attach = &InitSdk, .detach = &ReleaseSdk},
};

}  // namespace trelvix
