// Kind YH: "TMDEC.dll". The library creates its player over a window
// rectangle, counts time in seconds (as a double) rather than frames, and
// hands pictures to a display callback whose size comes before the buffer.
#include <cmath>
#include <limits>

#include "converter/backends/BackendTable.h"
#include "converter/backends/FrameAdapters.h"
#include "converter/backends/PlayerBackend.h"

namespace trelvix {
namespace {

using PortCall = int32_t (*)(int32_t);
using PortDoubleQuery = double (*)(int32_t);

// The integer part of a library's double, 0 when it is no number we can hold.
int32_t WholePart(double value) {
  // NaN, infinities, values at or below -1 and values at or above INT32_MAX give 0. Other values
  // are truncated toward zero, so 125.9 gives 125 and -0.5 gives 0.
  if (!std::isfinite(value) || value <= -1.0 || value >= double(std::numeric_limits<int32_t>::max())) return 0;
  return int32_t(value);
}

// Create receives the port, the window and the window's client rectangle from 0,0. With no surface
// for the window the rectangle stays all zero. The library's result is returned as is.
int32_t Attach(PlayerBackend& backend, platform::WindowHandle window) {
  auto create = backend.Special<int32_t (*)(int32_t, void*, YhRect)>(SpecialEntry::Create);
  if (!create) return 0;
  YhRect client{0, 0, 0, 0};
  if (auto surface = platform::WindowSurface(window)) surface->ClientSize(client.right, client.bottom);
  return create(backend.Port(), window, client);
}

int32_t Play(PlayerBackend& backend) {
  auto play = backend.Entry<PortCall>(Operation::Play);
  return play ? play(backend.Port()) : 0;
}

// Resuming goes through the Play entry.
int32_t Pause(PlayerBackend& backend, int32_t pause) {
  auto call = backend.Entry<PortCall>(pause ? Operation::Pause : Operation::Play);
  return call ? call(backend.Port()) : 0;
}

// Only starting sound is hooked, with a flag of 1.
int32_t PlaySound(PlayerBackend& backend) {
  auto play = backend.Entry<int32_t (*)(int32_t, int32_t)>(Operation::PlaySound);
  return play ? play(backend.Port(), 1) : 0;
}

// The callback is registered before the library is pointed at YhAdapter, which forwards its
// pictures; a null callback unregisters the adapter.
int32_t SetDecCallBack(PlayerBackend& backend, DecodeCallback callback) {
  SetRegisteredDecodeCallback(callback);
  auto set = backend.Entry<int32_t (*)(int32_t, YhDisplayCallback)>(Operation::SetDecCallBack);
  return set ? set(backend.Port(), callback ? &YhAdapter : nullptr) : 0;
}

// Asks the library for the recording's length and keeps it; false without the entry.
bool RefreshDuration(PlayerBackend& backend) {
  // Each time query refreshes the stored duration first; SetPlayPos and GetPlayPos use whatever
  // value was stored last.
  auto get = backend.Entry<PortDoubleQuery>(Operation::GetFileTime);
  if (!get) return false;
  backend.State().totalDuration = get(backend.Port());
  return true;
}

// Positions are seconds into the recording at the library.
int32_t SetPlayPos(PlayerBackend& backend, float position) {
  auto set = backend.Entry<int32_t (*)(int32_t, double)>(Operation::SetPlayPos);
  // A position of 0.25 in a 120.0 s recording seeks to 30.0 s.
  return set ? set(backend.Port(), double(position) * backend.State().totalDuration) : 0;
}

float GetPlayPos(PlayerBackend& backend) {
  auto get = backend.Entry<PortDoubleQuery>(Operation::GetPlayPos);
  const double total = backend.State().totalDuration;
  // A duration that is zero, negative or NaN gives 0 rather than a division; 30.0 s of 120.0 s
  // gives 0.25.
  if (!get || !(total > 0.0)) return 0.0f;
  return float(get(backend.Port()) / total);
}

// The library counts no frames: its rate times its length.
int32_t GetFileTotalFrames(PlayerBackend& backend) {
  auto rate = backend.Special<PortDoubleQuery>(SpecialEntry::GetCurrentFrameRate);
  // At 25 fps over 120.4 s the product is 3010, and WholePart turns a bad product into 0. Without
  // the rate entry or the duration entry, the library's own frame count is used.
  if (rate && RefreshDuration(backend)) return WholePart(rate(backend.Port()) * backend.State().totalDuration);
  auto get = backend.Entry<PortCall>(Operation::GetFileTotalFrames);
  return get ? get(backend.Port()) : 0;
}

int32_t GetFileTime(PlayerBackend& backend) {
  return RefreshDuration(backend) ? WholePart(backend.State().totalDuration) : 0;
}

int32_t GetFileTimeMs(PlayerBackend& backend) {
  // Whole seconds times 1000: 120.9 s gives 120000, so the part of a second is dropped.
  return RefreshDuration(backend) ? int32_t(uint32_t(WholePart(backend.State().totalDuration)) * 1000u) : 0;
}

}  // namespace

// The display-callback export serves SetDecCallBack, and ThrowBFrameNum resolves to a PlayM4_
// name. Reattaching reloads the library.
constinit const BackendColumn kTmdecColumn{
    .kind = kKindYH,
    .library = "TMDEC.dll",
    .entries = Entries({
        {Operation::OpenFile, "YH81_OpenFile"},
        {Operation::CloseFile, "YH81_CloseFile"},
        {Operation::Play, "YH81_Play"},
        {Operation::Stop, "YH81_Stop"},
        {Operation::Pause, "YH81_Pause"},
        {Operation::Fast, "YH81_Fast"},
        {Operation::Slow, "YH81_Slow"},
        {Operation::SetVolume, "YH81_SetVolume"},
        {Operation::PlaySound, "YH81_PlaySound"},
        {Operation::StopSound, "YH81_CloseSound"},
        {Operation::SetDecCallBack, "YH81_SetDisplayCallBack"},
        {Operation::SetFileRefCallBack, "YH81_SetFileRefCallBack"},
        {Operation::SetFileEndMsg, "YH81_SetFileEndMsg"},
        {Operation::ThrowBFrameNum, "PlayM4_ThrowBFrameNum"},
        {Operation::RefreshPlay, "YH81_RefreshDisplay"},
        {Operation::SetCurrentFrameNum, "YH81_SetCurrentFrameNum"},
        {Operation::SetPlayPos, "YH81_SetCurrentPosition"},
        {Operation::GetPlayPos, "YH81_GetCurrentPosition"},
        {Operation::GetFileTotalFrames, "YH81_GetFileTotalFrames"},
        {Operation::GetFileTime, "YH81_GetTotalDuration"},
        {Operation::GetLastError, "YH81_GetLastError"},
    }),
    .specialEntries = SpecialEntries({
        {SpecialEntry::Create, "YH81_Create"},
        {SpecialEntry::GetCurrentFrameRate, "YH81_GetCurrentFrameRate"},
    }),
    .reattach = ReattachPolicy::Reload,
    .hooks = {.attach = &Attach,
              .play = &Play,
              .pause = &Pause,
              .playSound = &PlaySound,
              .setDecCallBack = &SetDecCallBack,
              .setPlayPos = &SetPlayPos,
              .getPlayPos = &GetPlayPos,
              .getFileTotalFrames = &GetFileTotalFrames,
              .getFileTime = &GetFileTime,
              .getFileTimeMs = &GetFileTimeMs},
};

}  // namespace trelvix
