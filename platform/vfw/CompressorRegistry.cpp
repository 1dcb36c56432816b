/*
 * Looks compressors up in a fixed table by handler code, comparing codes with ASCII lowercase
 * letters turned into capitals, so "dx50" and "DX50" match. FindCompressor returns a pointer into
 * the static table, which lasts for the whole program.
 */
#include "platform/vfw/CompressorRegistry.h"

namespace vfw {

namespace {

const CompressorFamily kFamilies[] = {
    {mmioFOURCC('M', 'P', '4', '2'), mmioFOURCC('M', 'P', '4', '2'), "msmpeg4v2", "MP42",
     "Microsoft MPEG-4 Video V2 (libavcodec msmpeg4v2)"},
    {mmioFOURCC('X', 'V', 'I', 'D'), mmioFOURCC('X', 'V', 'I', 'D'), "libxvid", "XVID",
     "Xvid MPEG-4 Video (libxvidcore)"},
    {mmioFOURCC('D', 'I', 'V', '3'), mmioFOURCC('D', 'I', 'V', '3'), "msmpeg4", "DIV3",
     "Microsoft MPEG-4 Video V3 (libavcodec msmpeg4)"},
    {mmioFOURCC('d', 'x', '5', '0'), mmioFOURCC('D', 'X', '5', '0'), "mpeg4", "DX50",
     "MPEG-4 Video, DivX 5 compatible (libavcodec mpeg4)"},
};

// Each of the four bytes is uppercased on its own and non-letters pass through. Example: 'd', 'x',
// '5', '0' becomes 'D', 'X', '5', '0'.
FOURCC Upper(FOURCC fcc) {
  FOURCC out = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t c = uint8_t(fcc >> (8 * i));
    if (c >= 'a' && c <= 'z') c = uint8_t(c - 'a' + 'A');
    out |= FOURCC(c) << (8 * i);
  }
  return out;
}

}  // namespace

bool SameFourCC(FOURCC a, FOURCC b) { return Upper(a) == Upper(b); }

const CompressorFamily* FindCompressor(FOURCC handler) {
  // The first match in table order wins.
  for (const CompressorFamily& f : kFamilies)
    if (SameFourCC(f.handler, handler)) return &f;
  return nullptr;
}

}  // namespace vfw
