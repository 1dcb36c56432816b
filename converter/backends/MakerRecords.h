#pragma once
// The frame records and callback shapes of the makers' libraries whose
// decode callbacks are not the converter's own form. The frame adapters read
// them; the stand-in libraries of the tests write them. A library's user
// value (what the converter registered) travels as void*.
#include <cstdint>

namespace trelvix {

// --- TK: TKL_Player and TK7_Player, RegisterDecCallBack -------------------
struct TkFrameRecord {
  int32_t kind;  // kTkVideoFrame, else sound
  int32_t width;
  int32_t height;
  int32_t frameRate;
  int32_t frameNumber;  // counts pictures; negative when the library has none
};
inline constexpr int32_t kTkVideoFrame = 1;
// RegisterDecCallBack(player, video, second, user, 1): the library calls
// `video` for pictures and `second` for sound, both with the user value.
using TkDecodeCallback = void (*)(int32_t port, uint8_t* buffer, int32_t size, const TkFrameRecord* record,
                                  void* user);

// --- TK variant T9: TK9_Player's video and sound callbacks ---------------
struct T9VideoRecord {
  int32_t format;  // kT9PackedFormat: `data` holds a packed 4:2:2 picture; else three planes
  int32_t width;
  int32_t height;
  int32_t frameRate;
  int32_t stamp;
  uint8_t* data;
  int32_t reserved;
  uint8_t* planes[3];        // Y, U, V
  int32_t doublePitches[3];  // twice each plane's row pitch in bytes
  void* user;                // the value given to RegisterVideoDecodeCallBack
};
inline constexpr int32_t kT9PackedFormat = 6;
using T9VideoCallback = void (*)(int32_t port, const T9VideoRecord* record);

struct T9SoundRecord {
  int32_t stamp;
  int32_t reserved[5];
  uint8_t* data;  // 16-bit PCM
  int32_t size;
  void* user;  // the value given to RegisterAudioDecodeCallBack
};
using T9SoundCallback = void (*)(int32_t port, const T9SoundRecord* record);

// --- YH: TMDEC's display callback and Create's rectangle -------------------
// The size comes before the buffer.
using YhDisplayCallback = void (*)(int32_t port, int32_t size, uint8_t* buffer, int32_t width, int32_t height,
                                   int32_t stamp, int32_t reserved, int32_t frameRate);
struct YhRect {
  int32_t left, top, right, bottom;
};

// --- LM: LM_PlayerSDK's play callback --------------------------------------
struct LmFrameRecord {
  int32_t format;  // kLmSoundFormat, kLmRgb32Format or kLmPlanarFormat
  int32_t reserved;
  int32_t rateNumerator;
  int32_t rateDenominator;
  int32_t width;
  int32_t height;
  int32_t pitch;  // bytes per luma row at `source`; each chroma row has half of it
  int32_t size;
};
inline constexpr int32_t kLmSoundFormat = 2;
inline constexpr int32_t kLmRgb32Format = 3;
inline constexpr int32_t kLmPlanarFormat = 4;  // Y, then V and U at half width and height
// SetPlayCallBack(port, callback, destination): the library hands the
// destination back with every frame. The result paces the library: the
// milliseconds it waits before its next frame.
using LmPlayCallback = int32_t (*)(uint8_t* source, const LmFrameRecord* record, uint8_t* destination,
                                   int32_t reserved);
// The destination the converter registers.
inline constexpr int32_t kLmFrameBufferSize = 1216568;

}  // namespace trelvix
