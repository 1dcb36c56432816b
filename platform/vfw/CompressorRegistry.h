#pragma once
// The installed video compressors: handler codes and the libavcodec encoder
// behind each. Handlers match without regard to case, as on Windows.
//
//   handler  output FOURCC  encoder
//   "MP42"   MP42           msmpeg4v2  (Microsoft MPEG-4 version 2)
//   "XVID"   XVID           libxvid    (MPEG-4 part 2 through Xvid)
//   "DIV3"   DIV3           msmpeg4    (Microsoft MPEG-4 version 3)
//   "dx50"   DX50           mpeg4      (MPEG-4 part 2, DivX 5 code)
#include "platform/vfw/Vfw.h"

namespace vfw {

struct CompressorFamily {
  FOURCC handler;         // as ICINFO reports it
  FOURCC outputFourCC;    // biCompression of the compressed format
  const char* encoder;    // libavcodec encoder name
  const char* name;       // ICINFO szName
  const char* description;
};

// Null when no compressor has that handler.
const CompressorFamily* FindCompressor(FOURCC handler);
bool SameFourCC(FOURCC a, FOURCC b);

}  // namespace vfw
