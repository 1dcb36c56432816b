// Kind GV: "GVPlaySDK.dll" (variant G6) or "hvPlaySDK.dll". The library plays
// in real time by its clock; a conversion (port 0) plays without a window
// and with the clock detoured to run four times as fast, from Play to Stop.
// It calls the converter's DecodeCallback itself.
#include <memory>

#include "converter/backends/BackendTable.h"
#include "converter/backends/ClockDetour.h"
#include "converter/backends/PlayerBackend.h"

namespace trelvix {

namespace {

// The port a conversion runs on; only there does Play drop the window and detour the clock, and
// only there does Stop give the clock back.
constexpr int32_t kConversionPort = 0;
// Pace of the detoured clock during a conversion: at 4.0 a file that plays for 60 s in real time
// runs through in about 15 s.
constexpr double kConversionClockFactor = 4.0;

// The kind's own state, kept in State().own; it holds the clock use so that Stop and Detach can
// release what Play took.
struct GvState : KindOwnState {
  ClockDetourUse clock;
};

// Casts without a check, so it is only valid once Attach has stored a GvState.
GvState& State(PlayerBackend& b) { return *static_cast<GvState*>(b.State().own.get()); }

// Always succeeds; the clock is taken later, by Play on the conversion port, not here.
int32_t Attach(PlayerBackend& b, platform::WindowHandle) {
  b.State().own = std::make_unique<GvState>();
  return 1;
}

// A conversion stopped by Detach rather than Stop still gives the clock back.
void Detach(PlayerBackend& b) { State(b).clock.Drop(); }

int32_t Play(PlayerBackend& b) {
  auto play = b.Entry<int32_t (*)(int32_t, void*)>(Operation::Play);
  if (!play) return 0;
  // Order matters: the window is cleared before the call so the library plays into none, and the
  // clock is detoured and given its factor before playing starts.
  if (b.Port() == kConversionPort) {
    b.SetVideoWindow(nullptr);
    State(b).clock.Take(b.Module());
    ClockDetour::SetFactor(kConversionClockFactor);
  }
  return play(b.Port(), b.VideoWindow());
}

int32_t Stop(PlayerBackend& b) {
  auto stop = b.Entry<int32_t (*)(int32_t)>(Operation::Stop);
  if (!stop) return 0;
  // The clock goes back before the library's Stop runs; other ports never took it, so they skip
  // this.
  if (b.Port() == kConversionPort) State(b).clock.Drop();
  return stop(b.Port());
}

int32_t StopSound(PlayerBackend& b) {
  // The library's StopSound takes no port, so the standard call form does not fit.
  auto stopSound = b.Entry<int32_t (*)()>(Operation::StopSound);
  return stopSound ? stopSound() : 0;
}

constexpr KindHooks kGvHooks{
    .attach = &Attach,
    .detach = &Detach,
    .play = &Play,
    .stop = &Stop,
    .stopSound = &StopSound,
};

// Variant G6 loads GVPlaySDK.dll; every other variant loads the column's own library.
constexpr VariantLibrary kGvLibraries[] = {{kVariantG6, "GVPlaySDK.dll"}};

}  // namespace

constinit const BackendColumn kGvPlayColumn{
    .kind = kKindGV,
    .library = "hvPlaySDK.dll",
    .variantLibraries = kGvLibraries,
    .entries = Entries({
        {Operation::OpenFile, "GVPlay_OpenFile"},
        {Operation::CloseFile, "GVPlay_CloseFile"},
        {Operation::Play, "GVPlay_Play"},
        {Operation::Stop, "GVPlay_Stop"},
        {Operation::Pause, "GVPlay_Pause"},
        {Operation::Fast, "GVPlay_Fast"},
        {Operation::Slow, "GVPlay_Slow"},
        {Operation::SetVolume, "GVPlay_SetVolume"},
        {Operation::PlaySound, "GVPlay_PlaySound"},
        {Operation::StopSound, "GVPlay_StopSound"},
        {Operation::SetDecCallBack, "GVPlay_SetDecCallBack"},
        {Operation::SetDisplayCallBack, "GVPlay_SetDisplayCallBack"},
        {Operation::SetFileRefCallBack, "GVPlay_SetFileRefCallBack"},
        {Operation::SetFileEndMsg, "GVPlay_SetFileEndMsg"},
        {Operation::ThrowBFrameNum, "GVPlay_ThrowBFrameNum"},
        {Operation::RefreshPlay, "GVPlay_RefreshPlay"},
        {Operation::SetCurrentFrameNum, "GVPlay_SetCurrentFrameNum"},
        {Operation::SetPlayPos, "GVPlay_SetPlayPos"},
        {Operation::GetPlayPos, "GVPlay_GetPlayPos"},
        {Operation::GetFileTotalFrames, "GVPlay_GetFileTotalFrames"},
        {Operation::GetFileTime, "GVPlay_GetFileTime"},
        {Operation::GetLastError, "GVPlay_GetLastError"},
    }),
    .reattach = ReattachPolicy::KeepIfSameVariant,
    .flags = kFileTimeInMs,
    .policy = {.indexCallback = true,
               .waitForIndex = true,
               .soundAfterPlay = SoundSwitch::PlaySound,
               .soundAlwaysType100 = true,
               .soundBlockBytes = 640},
    .hooks = kGvHooks,
};

}  // namespace trelvix
