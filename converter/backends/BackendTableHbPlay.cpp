// Kind HB: "HBPlaySDK.dll", HB_PLAY_ entries. The decode callback is
// registered with the picture option 1537; on the converter's port 0 Play
// first sets the play option (0, 0, 1) and plays into no window; Pause
// takes the port only and resumes through Play; the length in ms has an
// entry of its own.
#include "converter/backends/BackendTable.h"
#include "converter/backends/PlayerBackend.h"

namespace trelvix {
namespace {

// Passed as the third argument of every SetDecCallBack registration, whatever the callback is,
// null included.
constexpr int32_t kPictureOption = 1537;

// Port 0 is the converter's: there the play option is set and the video window cleared before the
// call, so the library plays into none. Other ports play into the stored window unchanged.
int32_t PlayWithoutWindowOnPortZero(PlayerBackend& backend) {
  auto play = backend.Entry<int32_t (*)(int32_t, void*)>(Operation::Play);
  if (!play) return 0;
  if (backend.Port() == 0) {
    // The option entry may be missing; playing then goes ahead without it.
    if (auto option = backend.Special<int32_t (*)(int32_t, int32_t, int32_t)>(SpecialEntry::SetPlayOption))
      option(0, 0, 1);
    backend.SetVideoWindow(nullptr);
  }
  return play(backend.Port(), backend.VideoWindow());
}

// The library's Pause takes only the port and has no resume flag, so pause 0 resumes by playing
// again: Pause(1) calls HB_PLAY_Pause(port), Pause(0) calls HB_PLAY_Play(port, window).
int32_t PauseOrResume(PlayerBackend& backend, int32_t pause) {
  if (pause) {
    auto pauseEntry = backend.Entry<int32_t (*)(int32_t)>(Operation::Pause);
    return pauseEntry ? pauseEntry(backend.Port()) : 0;
  }
  auto play = backend.Entry<int32_t (*)(int32_t, void*)>(Operation::Play);
  return play ? play(backend.Port(), backend.VideoWindow()) : 0;
}

// The library's registration takes a third argument, which the standard two-argument call form
// lacks; a null callback is passed on as it is.
int32_t SetDecCallBackWithOption(PlayerBackend& backend, DecodeCallback callback) {
  auto set = backend.Entry<int32_t (*)(int32_t, DecodeCallback, int32_t)>(Operation::SetDecCallBack);
  return set ? set(backend.Port(), callback, kPictureOption) : 0;
}

// Prefers the millisecond entry; without it, GetFileTime's seconds are scaled, so 95 s gives
// 95000.
int32_t FileTimeMs(PlayerBackend& backend) {
  if (auto ms = backend.Special<int32_t (*)(int32_t)>(SpecialEntry::GetFileTimeMilliSec)) return ms(backend.Port());
  auto seconds = backend.Entry<int32_t (*)(int32_t)>(Operation::GetFileTime);
  // The product is formed unsigned so a too-large value wraps rather than overflowing a signed
  // int; a missing entry gives 0.
  return seconds ? int32_t(uint32_t(seconds(backend.Port())) * 1000u) : 0;
}

}  // namespace

// No kFileTimeInMs flag, since GetFileTime here counts seconds and milliseconds come through the
// getFileTimeMs hook; ThrowBFrameNum has no entry and stays null.
constinit const BackendColumn kHbPlayColumn{
    .kind = kKindHB,
    .library = "HBPlaySDK.dll",
    .entries = Entries({
        {Operation::OpenFile, "HB_PLAY_OpenFileA"},
        {Operation::CloseFile, "HB_PLAY_CloseFile"},
        {Operation::Play, "HB_PLAY_Play"},
        {Operation::Stop, "HB_PLAY_Stop"},
        {Operation::Pause, "HB_PLAY_Pause"},
        {Operation::Fast, "HB_PLAY_Fast"},
        {Operation::Slow, "HB_PLAY_Slow"},
        {Operation::SetVolume, "HB_PLAY_SetVolume"},
        {Operation::PlaySound, "HB_PLAY_PlaySound"},
        {Operation::StopSound, "HB_PLAY_CloseSound"},
        {Operation::SetDecCallBack, "HB_PLAY_SetDecCallBack"},
        {Operation::SetDisplayCallBack, "HB_PLAY_SetDisplayCallBack"},
        {Operation::SetFileRefCallBack, "HB_PLAY_SetIndexInfoCallBack"},
        {Operation::SetFileEndMsg, "HB_PLAY_SetFileEndMsg"},
        {Operation::RefreshPlay, "HB_PLAY_RefreshPlay"},
        {Operation::SetCurrentFrameNum, "HB_PLAY_SetCurrentFrameNum"},
        {Operation::SetPlayPos, "HB_PLAY_SetPlayPos"},
        {Operation::GetPlayPos, "HB_PLAY_GetPlayPos"},
        {Operation::GetFileTotalFrames, "HB_PLAY_GetFileTotalFrames"},
        {Operation::GetFileTime, "HB_PLAY_GetFileTime"},
        {Operation::GetLastError, "HB_PLAY_GetLastError"},
    }),
    .specialEntries = SpecialEntries({
        {SpecialEntry::SetPlayOption, "HB_PLAY_SetPlayOption"},
        {SpecialEntry::GetFileTimeMilliSec, "HB_PLAY_GetFileTimeMilliSec"},
    }),
    .openForm = OpenForm::PortPath,
    .decodeForm = DecodeForm::Direct,
    .reattach = ReattachPolicy::KeepIfSameVariant,
    .policy = {.renewNoticesAfterOpen = true, .waitForIndex = true, .frameRateFromIndex = true},
    .hooks = {.play = &PlayWithoutWindowOnPortZero,
              .pause = &PauseOrResume,
              .setDecCallBack = &SetDecCallBackWithOption,
              .getFileTimeMs = &FileTimeMs},
};

}  // namespace trelvix
