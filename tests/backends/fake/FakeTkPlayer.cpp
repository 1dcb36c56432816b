// A fake of the TK libraries (TKL_Player, TK9_Player, TK7_Player in one) that
// logs every call. Play delivers one picture and one sound block through
// whichever decode callbacks are registered.
#include "converter/backends/MakerRecords.h"
#include "tests/backends/fake/FakeCallLog.h"

using namespace trelvix;
using fakelog::Record;
using fakelog::SetOrNone;

namespace {
// The handle CreatePlayer returns: 7 unless FakeTk_SetNextPlayer changed it, so a test chooses
// which handle the backend receives.
int32_t nextPlayer = 7;
// Single global slots, not kept per player. RegisterDecCallBack fills the first two and decodeUser
// together; each T9 pair is filled by its own registration call.
TkDecodeCallback videoCallback, secondCallback;
void* decodeUser;
T9VideoCallback t9Video;
void* t9VideoUser;
T9SoundCallback t9Sound;
void* t9SoundUser;
}  // namespace

extern "C" {

const char* FakeTk_Calls() { return fakelog::Take(); }
void FakeTk_SetNextPlayer(int32_t player) { nextPlayer = player; }

int32_t TKLPLAYER_CreatePlayer(int32_t mode, int32_t reserved) {
  Record("CreatePlayer %d %d", mode, reserved);
  return nextPlayer;
}
// ReleasePlayer, SetVideoWindow and SetDisplayMode all return 1; the other calls mostly return
// distinct numbers from 31 upward.
int32_t TKLPLAYER_ReleasePlayer(int32_t p) { Record("ReleasePlayer %d", p); return 1; }
int32_t TKLPLAYER_SetVideoWindow(int32_t p, void* window, int32_t r) {
  Record("SetVideoWindow %d %p %d", p, window, r);
  return 1;
}
int32_t TKLPLAYER_SetDisplayMode(int32_t p, int32_t a, int32_t b) { Record("SetDisplayMode %d %d %d", p, a, b); return 1; }
int32_t TKLPLAYER_SetPlaySpeed(int32_t p, float speed) { Record("SetPlaySpeed %d %.3f", p, double(speed)); return 31; }
int32_t TKLPLAYER_FileOpen(int32_t p, const char* path, int32_t mode) {
  Record("FileOpen %d %s %d", p, path, mode);
  return 32;
}
int32_t TKLPLAYER_FileClose(int32_t p) { Record("FileClose %d", p); return 33; }
// Play runs every registered callback synchronously, in the fixed order video, second, T9 video,
// T9 sound. A backend registered through both APIs therefore receives both deliveries.
int32_t TKLPLAYER_Play(int32_t p) {
  Record("Play %d", p);
  // Static, so the pointers stay valid after Play returns. The picture and the sound block share
  // these six bytes; the second callback is given only the first 4.
  static uint8_t data[6] = {1, 2, 3, 4, 5, 6};
  if (videoCallback) {
    const TkFrameRecord picture{kTkVideoFrame, 352, 288, 25, 1};
    // decodeUser is passed to both of the older callbacks, since one registration supplied both of
    // them.
    videoCallback(p, data, sizeof data, &picture, decodeUser);
  }
  if (secondCallback) {
    const TkFrameRecord sound{2, 0, 0, 8000, 2};
    secondCallback(p, data, 4, &sound, decodeUser);
  }
  if (t9Video) {
    // 16 zeroed bytes, static for the same lifetime reason as data.
    static uint8_t packed[4 * 2 * 2] = {};
    T9VideoRecord picture{};
    // The brace list assigns the fields in declaration order. The user pointer travels inside the
    // record, because this callback receives only the player and the record.
    picture = {kT9PackedFormat, 4, 2, 12, 80, packed, 0, {}, {}, t9VideoUser};
    t9Video(p, &picture);
  }
  if (t9Sound) {
    // Value-initialised, so every field not set below stays zero; size 6 matches the whole data
    // buffer.
    T9SoundRecord sound{};
    sound.stamp = 90;
    sound.data = data;
    sound.size = 6;
    sound.user = t9SoundUser;
    t9Sound(p, &sound);
  }
  return 34;
}
int32_t TKLPLAYER_Stop(int32_t p) { Record("Stop %d", p); return 35; }
int32_t TKLPLAYER_Pause(int32_t p) { Record("Pause %d", p); return 36; }
int32_t TKLPLAYER_Fast(int32_t p) { Record("Fast %d", p); return 37; }
int32_t TKLPLAYER_Slow(int32_t p) { Record("Slow %d", p); return 38; }
// SetVolume and EnableAudio return a fixed 0, the only entry points here with that fixed result.
int32_t TKLPLAYER_SetVolume(int32_t p, int32_t v) { Record("SetVolume %d %d", p, v); return 0; }
int32_t TKLPLAYER_EnableAudio(int32_t p, int32_t on) { Record("EnableAudio %d %d", p, on); return 0; }
int32_t TKLPLAYER_RegisterDecCallBack(int32_t p, TkDecodeCallback video, TkDecodeCallback second, void* user,
                                      int32_t mode) {
  Record("RegisterDecCallBack %d %s %s %s %d", p, SetOrNone((void*)video), SetOrNone((void*)second),
         SetOrNone(user), mode);
  // Storing a null pointer clears a slot, so Play then skips that delivery.
  videoCallback = video;
  secondCallback = second;
  decodeUser = user;
  return 39;
}
int32_t TKLPLAYER_RegisterVideoDecodeCallBack(int32_t p, T9VideoCallback callback, void* user) {
  Record("RegisterVideoDecodeCallBack %d %s %s", p, SetOrNone((void*)callback), SetOrNone(user));
  t9Video = callback;
  t9VideoUser = user;
  return 40;
}
int32_t TKLPLAYER_RegisterAudioDecodeCallBack(int32_t p, T9SoundCallback callback, int32_t mode, void* user) {
  Record("RegisterAudioDecodeCallBack %d %s %d %s", p, SetOrNone((void*)callback), mode, SetOrNone(user));
  t9Sound = callback;
  t9SoundUser = user;
  return 41;
}
int32_t TKLPLAYER_SetDisplayCallBack(int32_t p, void* callback) {
  Record("SetDisplayCallBack %d %s", p, SetOrNone(callback));
  return 42;
}
int32_t Player_SetFileRefCallBack(int32_t p, void* callback, int32_t user) {
  Record("Player_SetFileRefCallBack %d %s %d", p, SetOrNone(callback), user);
  return 43;
}
int32_t TKLPLAYER_FileSetEndNotify(int32_t p, void* window, uint32_t message, int32_t r) {
  Record("FileSetEndNotify %d %p %u %d", p, window, message, r);
  return 44;
}
int32_t TKLPLAYER_ThrownFrames(int32_t p, int32_t n) { Record("ThrownFrames %d %d", p, n); return 45; }
int32_t TKLPLAYER_RefreshWindow(int32_t p) { Record("RefreshWindow %d", p); return 46; }
int32_t TKLPLAYER_FileSetPlayFrame(int32_t p, int32_t n) { Record("FileSetPlayFrame %d %d", p, n); return 47; }
int32_t TKLPLAYER_FileSetPosition(int32_t p, float position) {
  Record("FileSetPosition %d %.4f", p, double(position));
  return 48;
}
// Position, total frames and total time are fixed answers (50.0, 250, 10400); FileSetPosition and
// FileSetPlayFrame store nothing that would change them.
float TKLPLAYER_FileGetPosition(int32_t p) { Record("FileGetPosition %d", p); return 50.0f; }
int32_t TKLPLAYER_FileGetTotalFrame(int32_t p) { Record("FileGetTotalFrame %d", p); return 250; }
int32_t TKLPLAYER_FileGetTotalTime(int32_t p) { Record("FileGetTotalTime %d", p); return 10400; }
// Always reports 3, regardless of earlier calls.
int32_t TKLPLAYER_GetLastError(int32_t p) { Record("GetLastError %d", p); return 3; }

}  // extern "C"
