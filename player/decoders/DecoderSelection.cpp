#include "player/decoders/FFmpegDecoder.h"
#include "player/decoders/VideoDecoder.h"
#include "player/decoders/XvidDecoder.h"

namespace quorbel {

std::unique_ptr<VideoDecoder> CreateDecoder(int32_t codecKind) {
  switch (codecKind) {
    case 0:  // H.263
    case 1:  // Microsoft MPEG-4 version 1
    case 2:  // Microsoft MPEG-4 version 2
    case 3:  // Microsoft MPEG-4 version 3
    case 6:  // MPEG-4 Part 2
    case 7:  // H.264
    case 8:  // Motion JPEG
      return std::make_unique<FFmpegDecoder>();
    case 4:  // MPEG-4 Part 2 through Xvid
      return std::make_unique<XvidDecoder>();
    // 101..107 are served by the makers' decoder libraries; until their
    // bindings exist these recordings play without pictures.
    default:
      return nullptr;
  }
}

}  // namespace quorbel
