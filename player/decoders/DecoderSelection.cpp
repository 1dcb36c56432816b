#include "player/decoders/FFmpegDecoder.h"
#include "player/decoders/VideoDecoder.h"
#include "player/decoders/XvidDecoder.h"
#include "player/readers/CodecKind.h"

namespace quorbel {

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
    // The makers' decoder libraries (kCodecHbPlaySdk and up) have no
    // bindings yet: these recordings play without pictures.
    default:
      return nullptr;
  }
}

}  // namespace quorbel
