// Kind LM: "LM_PlayerSDK.dll". The library's display set-up is process-wide:
// it is initialised by the first attach of either back end and released by
// the last detach. Pictures come through the LM frame adapter, which lays
// planar ones out in the back end's frame buffer; the end message, given at
// open, also carries the library's index notice.
#include <memory>
#include <mutex>

#include "converter/backends/BackendTable.h"
#include "converter/backends/FrameAdapters.h"
#include "converter/backends/PlayerBackend.h"

namespace trelvix {
namespace {

// How many back ends have the library's display set up, under its lock.
std::mutex lmLock;
int32_t lmAttachCount = 0;

int32_t Attach(PlayerBackend& backend, platform::WindowHandle) {
  int32_t attached = 1;
  {
    std::lock_guard<std::mutex> hold(lmLock);
    if (lmAttachCount > 0) {
      ++lmAttachCount;
    } else {
      // Our program has no main window of the kind the library draws into.
      if (auto init = backend.Special<int32_t (*)(void*)>(SpecialEntry::InitDirectX)) attached = init(nullptr);
      if (!attached) return 0;
      lmAttachCount = 1;
    }
  }
  backend.State().frameBuffer = std::make_unique<uint8_t[]>(kLmFrameBufferSize);
  return attached;
}

// The frame buffer goes with the rest of the object's state.
void Detach(PlayerBackend& backend) {
  std::lock_guard<std::mutex> hold(lmLock);
  if (lmAttachCount > 0 && --lmAttachCount == 0)
    if (auto release = backend.Special<int32_t (*)()>(SpecialEntry::ReleaseDirectX)) release();
}

// The library has no SetFileEndMsg: it takes the notice at open.
int32_t OpenFile(PlayerBackend& backend, const char* path) {
  auto open = backend.Entry<int32_t (*)(int32_t, const char*, void*, uint32_t, int32_t)>(Operation::OpenFile);
  return open ? open(backend.Port(), path, backend.NotifyWindow(), backend.NotifyMessage(), 3) : 0;
}

int32_t SetDecCallBack(PlayerBackend& backend, DecodeCallback callback) {
  SetRegisteredDecodeCallback(callback);
  auto set = backend.Entry<int32_t (*)(int32_t, LmPlayCallback, uint8_t*)>(Operation::SetDecCallBack);
  if (!set) return 0;
  // The library's pictures go to the callback instead of its own display.
  if (auto own = backend.Special<int32_t (*)(int32_t, int32_t)>(SpecialEntry::SetUserControlDirectX))
    own(backend.Port(), 1);
  return set(backend.Port(), callback ? &LmAdapter : nullptr, backend.State().frameBuffer.get());
}

}  // namespace

constinit const BackendColumn kLmPlayerColumn{
    .kind = kKindLM,
    .library = "LM_PlayerSDK.dll",
    .entries = Entries({
        {Operation::OpenFile, "LM_Player_OpenFileWithMsg"},
        {Operation::CloseFile, "LM_Player_Close"},
        {Operation::Play, "LM_Player_Play"},
        {Operation::Stop, "LM_Player_Stop"},
        {Operation::Pause, "LM_Player_Pause"},
        {Operation::Fast, "LM_Player_Fast"},
        {Operation::Slow, "LM_Player_Slow"},
        {Operation::SetVolume, "LM_Player_SetVolume"},
        {Operation::PlaySound, "LM_Player_PlaySoundShare"},
        {Operation::StopSound, "LM_Player_StopSoundShare"},
        {Operation::SetDecCallBack, "LM_Player_SetPlayCallBack"},
        {Operation::RefreshPlay, "LM_Player_RefreshPlay"},
        {Operation::SetCurrentFrameNum, "LM_Player_SetPlayFrameNum"},
        {Operation::SetPlayPos, "LM_Player_SetPlayPos"},
        {Operation::GetPlayPos, "LM_Player_GetPlayPos"},
        {Operation::GetFileTotalFrames, "LM_Player_GetFileTotalFrames"},
        {Operation::GetFileTime, "LM_Player_GetFileTotalTime"},
        {Operation::GetLastError, "LM_Player_GetLastError"},
    }),
    .specialEntries = SpecialEntries({
        {SpecialEntry::InitDirectX, "LM_Player_InitDirectX"},
        {SpecialEntry::ReleaseDirectX, "LM_Player_ReleaseDirectX"},
        {SpecialEntry::SetUserControlDirectX, "LM_Player_SetUserControlDirectX"},
    }),
    .reattach = ReattachPolicy::Keep,
    .flags = kFileTimeInMs,
    .policy = {.indexNoticeInEndMessage = true},
    .hooks = {.attach = &Attach, .detach = &Detach, .openFile = &OpenFile, .setDecCallBack = &SetDecCallBack},
};

}  // namespace trelvix
