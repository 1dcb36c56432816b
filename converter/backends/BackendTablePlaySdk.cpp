// Kind TE: "PlaySdk.dll", PlayM4_ entries in the standard call forms, but
// positions in percent (0..100) on the library's side.
#include "converter/backends/BackendTable.h"
#include "converter/backends/PlayerBackend.h"

namespace trelvix {
namespace {

// Converts the converter's 0..1 fraction to the library's percent before the call, so 0.25 is sent
// as 25. Without a SetPlayPos entry the result is 0 and nothing is sent.
int32_t SetPlayPosPercent(PlayerBackend& backend, float position) {
  auto set = backend.Entry<int32_t (*)(int32_t, float)>(Operation::SetPlayPos);
  return set ? set(backend.Port(), position * 100.0f) : 0;
}

// Turns the library's percent back into a fraction, so a reported 25 comes back as 0.25. Without a
// GetPlayPos entry the result is 0.0.
float GetPlayPosPercent(PlayerBackend& backend) {
  auto get = backend.Entry<float (*)(int32_t)>(Operation::GetPlayPos);
  return get ? get(backend.Port()) * 0.01f : 0.0f;
}

}  // namespace

// Only the two position calls are hooked. Every other operation goes straight to the PlayM4_
// export named below, in the standard form.
constinit const BackendColumn kPlaySdkColumn{
    .kind = kKindTE,
    .library = "PlaySdk.dll",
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
    .policy = {.indexCallback = true, .sideAudioReader = true, .soundAfterPlay = SoundSwitch::StopSound},
    .hooks = {.setPlayPos = &SetPlayPosPercent, .getPlayPos = &GetPlayPosPercent},
};

}  // namespace trelvix
