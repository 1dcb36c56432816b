// Kind TK: "TKL_Player.dll" (variant T6), "TK7_Player.dll" (T7) and
// "TK9_Player.dll" (T9). The library plays on a player handle that
// CreatePlayer gives, which serves as the port; its speed is a multiplier the
// converter keeps; pictures arrive through the TK frame adapters.
#include "converter/backends/BackendTable.h"
#include "converter/backends/FrameAdapters.h"
#include "converter/backends/PlayerBackend.h"

namespace trelvix {
namespace {

// Only T7 and T9 get their own library name here; T6 is not listed and is left to the column's
// .library.
constexpr VariantLibrary kTkLibraries[] = {
    {kVariantT7, "TK7_Player.dll"},
    {kVariantT9, "TK9_Player.dll"},
};
// On T9, SetDecCallBack resolves to a different export, one that takes a single video callback and
// a user pointer. SetDecCallBack below branches on the same variant to call it with that
// signature.
constexpr VariantEntry kTkVariantEntries[] = {
    {kVariantT9, Operation::SetDecCallBack, "TKLPLAYER_RegisterVideoDecodeCallBack"},
};
// One row of policy flags for each of T6, T7 and T9, next to the column's own .policy.
constexpr VariantPolicy kTkVariantPolicies[] = {
    {kVariantT6, {.sideAudioReader = true, .fastAfterPlay = true}},
    {kVariantT7, {.makerConverter = true}},
    {kVariantT9, {.soundBeforePlay = SoundSwitch::PlaySound, .fastAfterPlay = true}},
};

using PortCall = int32_t (*)(int32_t);
using PortIntCall = int32_t (*)(int32_t, int32_t);
using PortFloatCall = int32_t (*)(int32_t, float);

// The speeds the converter asks for: 1/8 .. 8, in factors of 2.
constexpr float kFastest = 8.0f;
constexpr float kSlowest = 0.125f;
// A seek to the very end would land past the last frame.
constexpr float kLastPosition = 0.9999f;

// Only T7 takes and reports positions as 0..100; T6 and T9 use the converter's 0..1 fraction
// unchanged.
bool PositionsInPercent(const PlayerBackend& backend) { return backend.Variant() == kVariantT7; }

// Sends the multiplier kept in State().playSpeed to the library; returns 0 when the library lacks
// SetPlaySpeed.
int32_t CallSetSpeed(PlayerBackend& backend) {
  auto set = backend.Special<PortFloatCall>(SpecialEntry::SetPlaySpeed);
  return set ? set(backend.Port(), backend.State().playSpeed) : 0;
}

// Creates the player whose handle becomes the port. CreatePlayer gets mode 6 on T7 and 5 on T6 and
// T9; any other variant gets -1 and no player. A negative handle, or no CreatePlayer, fails with 0
// before the port is set. Window and display mode are then set only where those entries exist, and
// their results are not checked.
int32_t Attach(PlayerBackend& backend, platform::WindowHandle window) {
  // The speed is reset here as well as in Play, so a Fast or Slow before the first Play starts
  // from 1.
  backend.State().playSpeed = 1.0f;
  const BackendVariant variant = backend.Variant();
  const int32_t mode = variant == kVariantT7 ? 6 : (variant == kVariantT6 || variant == kVariantT9) ? 5 : -1;
  auto create = backend.Special<PortIntCall>(SpecialEntry::CreatePlayer);
  const int32_t player = (mode > 0 && create) ? create(mode, 0) : -1;
  if (player < 0) return 0;
  backend.SetPort(player);
  if (auto set = backend.Special<int32_t (*)(int32_t, void*, int32_t)>(SpecialEntry::SetVideoWindow))
    set(player, window, 0);
  if (auto set = backend.Special<int32_t (*)(int32_t, int32_t, int32_t)>(SpecialEntry::SetDisplayMode))
    set(player, 0, 0);
  return 1;
}

// Releases the player handle held as the port; nothing happens without ReleasePlayer.
void Detach(PlayerBackend& backend) {
  if (auto release = backend.Special<PortCall>(SpecialEntry::ReleasePlayer)) release(backend.Port());
}

// T7's open takes only the player and the path; T6 and T9 take a third argument, passed as 0.
int32_t OpenFile(PlayerBackend& backend, const char* path) {
  if (backend.Variant() == kVariantT7) {
    auto open = backend.Entry<int32_t (*)(int32_t, const char*)>(Operation::OpenFile);
    return open ? open(backend.Port(), path) : 0;
  }
  auto open = backend.Entry<int32_t (*)(int32_t, const char*, int32_t)>(Operation::OpenFile);
  return open ? open(backend.Port(), path, 0) : 0;
}

// Play always starts at normal speed: the multiplier goes back to 1 and is sent before the play
// call, dropping any Fast or Slow. Without a Play entry nothing changes, not even the speed.
int32_t Play(PlayerBackend& backend) {
  auto play = backend.Entry<PortCall>(Operation::Play);
  if (!play) return 0;
  backend.State().playSpeed = 1.0f;
  CallSetSpeed(backend);
  return play(backend.Port());
}

int32_t Stop(PlayerBackend& backend) {
  auto stop = backend.Entry<PortCall>(Operation::Stop);
  if (!stop) return 0;
  // Back to the start first, so that the next Play begins there.
  if (auto seek = backend.Entry<PortFloatCall>(Operation::SetPlayPos)) seek(backend.Port(), 0.0f);
  return stop(backend.Port());
}

// Resuming goes through the Play entry and, unlike Play, leaves the speed as it was.
int32_t Pause(PlayerBackend& backend, int32_t pause) {
  auto call = backend.Entry<PortCall>(pause ? Operation::Pause : Operation::Play);
  return call ? call(backend.Port()) : 0;
}

// A library without Fast or Slow is sped up and slowed down through SetPlaySpeed.
int32_t Fast(PlayerBackend& backend) {
  // When the library exports its own Fast, that call is used and the kept multiplier is not
  // touched.
  if (auto fast = backend.Entry<PortCall>(Operation::Fast)) return fast(backend.Port());
  float& speed = backend.State().playSpeed;
  // Doubling stops at 8: from 1 the steps are 2, 4, 8, and after that 0 is returned with no call.
  if (speed >= kFastest) return 0;
  speed *= 2.0f;
  return CallSetSpeed(backend);
}

int32_t Slow(PlayerBackend& backend) {
  if (auto slow = backend.Entry<PortCall>(Operation::Slow)) return slow(backend.Port());
  float& speed = backend.State().playSpeed;
  // Halving stops at 1/8: from 1 the steps are 0.5, 0.25, 0.125, and after that 0 is returned.
  if (speed <= kSlowest) return 0;
  speed /= 2.0f;
  return CallSetSpeed(backend);
}

// The library's volume runs from 5000 (silent) to 9999.
int32_t SetVolume(PlayerBackend& backend, int32_t volume) {
  // The divisor 65536 scales the converter's volume into the library's span: 32768 gives 5000 +
  // 2500 = 7500, and 65535 gives 5000 + 4999 = 9999. The library's result is ignored; 1 only means
  // the entry was found.
  auto set = backend.Entry<PortIntCall>(Operation::SetVolume);
  if (!set) return 0;
  set(backend.Port(), 5000 + (volume * 5000) / 65536);
  return 1;
}

// PlaySound and StopSound both resolve to TKLPLAYER_EnableAudio, so the on argument, 1 or 0, is
// the switch. The result is 1 whenever the entry exists.
int32_t EnableAudio(PlayerBackend& backend, Operation operation, int32_t on) {
  auto enable = backend.Entry<PortIntCall>(operation);
  if (!enable) return 0;
  enable(backend.Port(), on);
  return 1;
}
int32_t PlaySound(PlayerBackend& backend) { return EnableAudio(backend, Operation::PlaySound, 1); }
int32_t StopSound(PlayerBackend& backend) { return EnableAudio(backend, Operation::StopSound, 0); }

// The frame counter is reset and the converter's callback registered before the library is told,
// so the adapters use the new callback from their first call. The callback pointer itself serves
// as the user value.
int32_t SetDecCallBack(PlayerBackend& backend, DecodeCallback callback) {
  ResetLastTkFrameNumber();
  SetRegisteredDecodeCallback(callback);
  void* user = reinterpret_cast<void*>(callback);
  // No callback unregisters the adapters too, so the library draws into its window again.
  if (backend.Variant() == kVariantT9) {
    auto video = backend.Entry<int32_t (*)(int32_t, T9VideoCallback, void*)>(Operation::SetDecCallBack);
    auto sound = backend.Special<int32_t (*)(int32_t, T9SoundCallback, int32_t, void*)>(
        SpecialEntry::RegisterAudioDecodeCallBack);
    if (!video) return 0;
    const int32_t registered = video(backend.Port(), callback ? &T9VideoAdapter : nullptr, user);
    // T9 requires the video entry; the audio registration is optional, and when it exists its
    // result is returned instead of the video one.
    return sound ? sound(backend.Port(), callback ? &T9SoundAdapter : nullptr, 1, user) : registered;
  }
  auto set = backend.Entry<int32_t (*)(int32_t, TkDecodeCallback, TkDecodeCallback, void*, int32_t)>(
      Operation::SetDecCallBack);
  if (!set) return 0;
  // Both TK adapters are passed with the callback as user and a trailing 1; with no callback both
  // slots and the user are null.
  return callback ? set(backend.Port(), &TkVideoAdapter, &TkSecondAdapter, user, 1)
                  : set(backend.Port(), nullptr, nullptr, nullptr, 1);
}

int32_t SetFileEndMsg(PlayerBackend& backend, platform::WindowHandle window, uint32_t message) {
  auto set = backend.Entry<int32_t (*)(int32_t, void*, uint32_t, int32_t)>(Operation::SetFileEndMsg);
  return set ? set(backend.Port(), window, message, 0) : 0;
}

int32_t SetPlayPos(PlayerBackend& backend, float position) {
  auto set = backend.Entry<PortFloatCall>(Operation::SetPlayPos);
  if (!set) return 0;
  // Positions of 1.0 or more are pulled back to 0.9999, so a seek to the end sends 99.99 on T7. A
  // position of 0.5 sends 50 on T7 and 0.5 on the others.
  if (position >= 1.0f) position = kLastPosition;
  return set(backend.Port(), PositionsInPercent(backend) ? position * 100.0f : position);
}

float GetPlayPos(PlayerBackend& backend) {
  auto get = backend.Entry<float (*)(int32_t)>(Operation::GetPlayPos);
  if (!get) return 0.0f;
  const float position = get(backend.Port());
  // T7 reports percent, so 50 comes back as 0.5.
  return PositionsInPercent(backend) ? position * 0.01f : position;
}

}  // namespace

// Hooks replace each call whose form differs from the standard one. The special entries are
// exports outside the Operation set, fetched through Special(). Reattaching reloads the library.
constinit const BackendColumn kTkPlayerColumn{
    .kind = kKindTK,
    .library = "TKL_Player.dll",
    .variantLibraries = kTkLibraries,
    .entries = Entries({
        {Operation::OpenFile, "TKLPLAYER_FileOpen"},
        {Operation::CloseFile, "TKLPLAYER_FileClose"},
        {Operation::Play, "TKLPLAYER_Play"},
        {Operation::Stop, "TKLPLAYER_Stop"},
        {Operation::Pause, "TKLPLAYER_Pause"},
        {Operation::Fast, "TKLPLAYER_Fast"},
        {Operation::Slow, "TKLPLAYER_Slow"},
        {Operation::SetVolume, "TKLPLAYER_SetVolume"},
        {Operation::PlaySound, "TKLPLAYER_EnableAudio"},
        {Operation::StopSound, "TKLPLAYER_EnableAudio"},
        {Operation::SetDecCallBack, "TKLPLAYER_RegisterDecCallBack"},
        {Operation::SetDisplayCallBack, "TKLPLAYER_SetDisplayCallBack"},
        {Operation::SetFileRefCallBack, "Player_SetFileRefCallBack"},
        {Operation::SetFileEndMsg, "TKLPLAYER_FileSetEndNotify"},
        {Operation::ThrowBFrameNum, "TKLPLAYER_ThrownFrames"},
        {Operation::RefreshPlay, "TKLPLAYER_RefreshWindow"},
        {Operation::SetCurrentFrameNum, "TKLPLAYER_FileSetPlayFrame"},
        {Operation::SetPlayPos, "TKLPLAYER_FileSetPosition"},
        {Operation::GetPlayPos, "TKLPLAYER_FileGetPosition"},
        {Operation::GetFileTotalFrames, "TKLPLAYER_FileGetTotalFrame"},
        {Operation::GetFileTime, "TKLPLAYER_FileGetTotalTime"},
        {Operation::GetLastError, "TKLPLAYER_GetLastError"},
    }),
    .variantEntries = kTkVariantEntries,
    .specialEntries = SpecialEntries({
        {SpecialEntry::CreatePlayer, "TKLPLAYER_CreatePlayer"},
        {SpecialEntry::ReleasePlayer, "TKLPLAYER_ReleasePlayer"},
        {SpecialEntry::SetDisplayMode, "TKLPLAYER_SetDisplayMode"},
        {SpecialEntry::SetVideoWindow, "TKLPLAYER_SetVideoWindow"},
        {SpecialEntry::SetPlaySpeed, "TKLPLAYER_SetPlaySpeed"},
        {SpecialEntry::RegisterAudioDecodeCallBack, "TKLPLAYER_RegisterAudioDecodeCallBack"},
    }),
    .reattach = ReattachPolicy::Reload,
    .flags = kFileTimeInMs,
    .policy = {.fastAfterPlay = true},
    .variantPolicies = kTkVariantPolicies,
    .hooks = {.attach = &Attach,
              .detach = &Detach,
              .openFile = &OpenFile,
              .play = &Play,
              .stop = &Stop,
              .pause = &Pause,
              .fast = &Fast,
              .slow = &Slow,
              .setVolume = &SetVolume,
              .playSound = &PlaySound,
              .stopSound = &StopSound,
              .setDecCallBack = &SetDecCallBack,
              .setFileEndMsg = &SetFileEndMsg,
              .setPlayPos = &SetPlayPos,
              .getPlayPos = &GetPlayPos},
};

}  // namespace trelvix
