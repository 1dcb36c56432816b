/*
 * Maps a reader's codec kind to a fresh, unopened decoder. The seven kinds libavcodec handles
 * share FFmpegDecoder, Xvid has its own decoder, and each maker kind gets the binding of that
 * maker's library. Unknown kinds yield null, so callers must check the result before opening it.
 */
#include "player/decoders/Decoder6ksBinding.h"
#include "player/decoders/Dllh264Binding.h"
#include "player/decoders/DycHikBinding.h"
#include "player/decoders/EEoPlaySdkBinding.h"
#include "player/decoders/FFmpegDecoder.h"
#include "player/decoders/HBPlaySdkBinding.h"
#include "player/decoders/HH5KDecoderBinding.h"
#include "player/decoders/Hi264Binding.h"
#include "player/decoders/VideoDecoder.h"
#include "player/decoders/XvidDecoder.h"
#include "player/readers/CodecKind.h"

namespace quorbel {

// The caller still has to call OpenDecoder with the same kind, because FFmpegDecoder picks its
// libavcodec codec from the kind passed there, not from this switch.
std::unique_ptr<VideoDecoder> CreateDecoder(int32_t codecKind) {
  switch (codecKind) {
    case kCodecH263:
    case kCodecMsMpeg4V1:
    case kCodecMsMpeg4V2:
    case kCodecMsMpeg4V3:
    case kCodecMpeg4:
    case kCodecH264:
    case kCodecMjpeg:
      return std::make_unique<FFmpegDecoder>();
    case kCodecMpeg4Xvid:
      return std::make_unique<XvidDecoder>();
    case kCodecHbPlaySdk: return std::make_unique<HBPlaySdkBinding>();
    case kCodecDycHik: return std::make_unique<DycHikBinding>();
    case kCodecHi264: return std::make_unique<Hi264Binding>();
    case kCodecDllh264: return std::make_unique<Dllh264Binding>();
    case kCodecDecoder6ks: return std::make_unique<Decoder6ksBinding>();
    case kCodecHh5kDecoder: return std::make_unique<HH5KDecoderBinding>();
    case kCodecEEoPlaySdk: return std::make_unique<EEoPlaySdkBinding>();
    default:
      return nullptr;
  }
}

}  // namespace quorbel
