// Kind JP: "JPPlayApi.dll" (variant J4) or "J7PlayApi.dll". The library plays
// in real time by its clock and has no faster mode, so a conversion (port 0)
// detours its clock and sets the pace through ClockFactor: 1.0 at Play and
// Stop, doubled by each Fast. Its decode and index callbacks have shapes of
// their own (JpTmRecords.h) and go through adapters.
#include <atomic>
#include <memory>

#include "converter/backends/BackendTable.h"
#include "converter/backends/ClockDetour.h"
#include "converter/backends/FrameAdapters.h"
#include "converter/backends/JpTmRecords.h"
#include "converter/backends/PlayerBackend.h"

namespace trelvix {

namespace {

// Conversion port: only its backend takes the clock detour, and there Fast changes the clock
// factor instead of calling the library.
constexpr int32_t kConversionPort = 0;
constexpr int32_t kDecodeCallbackMode = 2;  // pictures as decoded, not displayed
// Top of the library's volume scale, onto which SetVolume maps the converter's 0..65535.
constexpr int64_t kLibraryFullVolume = 10000;

struct JpState : KindOwnState {
  ClockDetourUse clock;
};

// The index callback and its user value, for the library's one-argument
// callback; one pair for the process, like the registered decode callback.
std::atomic<FileRefCallback> indexCallback{nullptr};
// Stored before the callback in SetFileRefCallBack, so an adapter call that loads the new callback
// also loads its user value.
std::atomic<int32_t> indexUser{0};

// Bridges the library's one-argument index callback to the converter's two-argument form; with no
// callback set it does nothing.
void IndexAdapter(int32_t port) {
  if (const FileRefCallback callback = indexCallback.load()) callback(port, indexUser.load());
}

bool ConvertsOnPort(const PlayerBackend& b) { return b.Port() == kConversionPort; }

// The clock is taken on the conversion port only, and the state is stored before DirectDraw set-up
// so Detach finds it; the result is the set-up's own, or 1 without the entry.
int32_t Attach(PlayerBackend& b, platform::WindowHandle) {
  auto state = std::make_unique<JpState>();
  if (ConvertsOnPort(b)) state->clock.Take(b.Module());
  b.State().own = std::move(state);
  auto initialise = b.Special<int32_t (*)()>(SpecialEntry::InitialDirectDraw);
  return initialise ? initialise() : 1;
}

// The clock is dropped before DirectDraw is released; the cast assumes Attach stored a JpState.
void Detach(PlayerBackend& b) {
  static_cast<JpState*>(b.State().own.get())->clock.Drop();
  if (auto release = b.Special<int32_t (*)()>(SpecialEntry::ReleaseDirectDraw)) release();
}

int32_t Play(PlayerBackend& b) {
  auto play = b.Entry<int32_t (*)(int32_t, void*)>(Operation::Play);
  if (!play) return 0;
  // Each Play starts at real time, so a factor doubled by earlier Fast calls does not carry over.
  if (ConvertsOnPort(b)) ClockDetour::SetFactor(1.0);
  return play(b.Port(), b.VideoWindow());
}

int32_t Stop(PlayerBackend& b) {
  auto stop = b.Entry<int32_t (*)(int32_t)>(Operation::Stop);
  if (!stop) return 0;
  // Reset again on Stop, leaving the clock at real pace between files.
  if (ConvertsOnPort(b)) ClockDetour::SetFactor(1.0);
  return stop(b.Port());
}

// Pause takes only the port; pause 0 resumes by calling Play again with the stored window.
int32_t Pause(PlayerBackend& b, int32_t pause) {
  if (pause) {
    auto pauseEntry = b.Entry<int32_t (*)(int32_t)>(Operation::Pause);
    return pauseEntry ? pauseEntry(b.Port()) : 0;
  }
  auto play = b.Entry<int32_t (*)(int32_t, void*)>(Operation::Play);
  return play ? play(b.Port(), b.VideoWindow()) : 0;
}

int32_t Fast(PlayerBackend& b) {
  // The library itself is never told: the detoured clock's factor doubles and success is reported.
  // From Play's 1.0, three calls give 2.0, 4.0 and 8.0. Other ports use the library's Fast.
  if (ConvertsOnPort(b)) {
    ClockDetour::SetFactor(ClockDetour::Factor() * 2.0);
    return 1;
  }
  auto fast = b.Entry<int32_t (*)(int32_t)>(Operation::Fast);
  return fast ? fast(b.Port()) : 0;
}

int32_t SetVolume(PlayerBackend& b, int32_t volume) {
  auto set = b.Entry<int32_t (*)(int32_t, int32_t)>(Operation::SetVolume);
  // Scaled in 64 bits so the product cannot overflow: 65535 maps to 10000 and 32768 to 5000, since
  // 327680000 / 65535 truncates to 5000.
  return set ? set(b.Port(), int32_t(int64_t(volume) * kLibraryFullVolume / 65535)) : 0;
}

int32_t SetDecCallBack(PlayerBackend& b, DecodeCallback callback) {
  auto set = b.Entry<int32_t (*)(int32_t, int32_t, JpDecodeCallback)>(Operation::SetDecCallBack);
  if (!set) return 0;
  // Stored for the process before the library is handed JpFrameAdapter in place of the callback,
  // whose shape the library does not take; a null callback unregisters.
  SetRegisteredDecodeCallback(callback);
  return set(b.Port(), kDecodeCallbackMode, callback ? &JpFrameAdapter : nullptr);
}

int32_t SetFileRefCallBack(PlayerBackend& b, FileRefCallback callback, int32_t user) {
  auto set = b.Entry<int32_t (*)(int32_t, JpIndexCallback)>(Operation::SetFileRefCallBack);
  if (!set) return 0;
  indexUser.store(user);
  indexCallback.store(callback);
  return set(b.Port(), callback ? &IndexAdapter : nullptr);
}

constexpr KindHooks kJpHooks{
    .attach = &Attach,
    .detach = &Detach,
    .play = &Play,
    .stop = &Stop,
    .pause = &Pause,
    .fast = &Fast,
    .setVolume = &SetVolume,
    .setDecCallBack = &SetDecCallBack,
    .setFileRefCallBack = &SetFileRefCallBack,
};

// Variant J4 loads JPPlayApi.dll; any other variant loads J7PlayApi.dll.
constexpr VariantLibrary kJpLibraries[] = {{kVariantJ4, "JPPlayApi.dll"}};

}  // namespace

// kFileTimeInMs: GetFileTime returns milliseconds. KeepIfSameVariant reloads on a change between
// J4 and another variant, which use different files.
constinit const BackendColumn kJpPlayApiColumn{
    .kind = kKindJP,
    .library = "J7PlayApi.dll",
    .variantLibraries = kJpLibraries,
    .entries = Entries({
        {Operation::OpenFile, "Player_OpenFile"},
        {Operation::CloseFile, "Player_CloseFile"},
        {Operation::Play, "Player_Play"},
        {Operation::Stop, "Player_Stop"},
        {Operation::Pause, "Player_Pause"},
        {Operation::Fast, "Player_Fast"},
        {Operation::Slow, "Player_Slow"},
        {Operation::SetVolume, "Player_SetVolume"},
        {Operation::PlaySound, "Player_OpenSound"},
        {Operation::StopSound, "Player_CloseSound"},
        {Operation::SetDecCallBack, "Player_SetDecodeCallBack"},
        {Operation::SetDisplayCallBack, "Player_SetDisplayCallBack"},
        {Operation::SetFileRefCallBack, "Player_SetFileRefCallBack"},
        {Operation::SetFileEndMsg, "Player_SetPlayEndMsg"},
        {Operation::ThrowBFrameNum, "Player_ThrowBFrameNum"},
        {Operation::RefreshPlay, "Player_Refresh"},
        {Operation::SetCurrentFrameNum, "Player_SetPlayedFrames"},
        {Operation::SetPlayPos, "Player_SetPlayPosition"},
        {Operation::GetPlayPos, "Player_GetPlayPosition"},
        {Operation::GetFileTotalFrames, "Player_GetFileFrames"},
        {Operation::GetFileTime, "Player_GetFileTime"},
        {Operation::GetLastError, "Player_GetLastError"},
    }),
    .specialEntries = SpecialEntries({
        {SpecialEntry::InitialDirectDraw, "Player_InitialDirectDraw"},
        {SpecialEntry::ReleaseDirectDraw, "Player_ReleaseDirectDraw"},
    }),
    .reattach = ReattachPolicy::KeepIfSameVariant,
    .flags = kFileTimeInMs,
    .policy = {.indexCallback = true, .waitForIndex = true, .sideAudioReader = true, .fastAfterPlay = true},
    .hooks = kJpHooks,
};

}  // namespace trelvix
