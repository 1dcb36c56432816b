#pragma once
// CodecKind: the number by which a reader tells the player which decoder its
// video needs. The numbers are the contract between readers and the decoder
// selection; each has one name here.
#include <cstdint>

namespace quorbel {

enum CodecKind : int32_t {
  kCodecH263 = 0,
  kCodecMsMpeg4V1 = 1,
  kCodecMsMpeg4V2 = 2,
  kCodecMsMpeg4V3 = 3,
  kCodecMpeg4Xvid = 4,  // MPEG-4 Part 2 through Xvid
  kCodecMpeg4 = 6,      // MPEG-4 Part 2 through FFmpeg
  kCodecH264 = 7,
  kCodecMjpeg = 8,
  // Decoders of makers' libraries, loaded by name.
  kCodecHbPlaySdk = 101,         // HBPlaySDK.dll
  kCodecDycHik = 102,            // DycHikSingleThreadDecode.dll
  kCodecHi264 = 103,             // hi_h264dec_w.dll
  kCodecDllh264 = 104,           // dllh264.dll
  kCodecDecoder6ks = 105,        // Decoder6ks.dll
  kCodecHh5kDecoder = 106,       // HH5KDecoder.dll
  kCodecEEoPlaySdk = 107,        // EEoPlaySdk.dll
};

}  // namespace quorbel
