// Probes of the fixed-header frame layouts.
#include "player/readers/Probes.h"

namespace quorbel {

using namespace std::literals;
using namespace probe;

namespace {

bool MultipleOf(uint32_t v, uint32_t m) { return v % m == 0; }

// Magic at 0, sizes at 16 and 18 multiples of 8, the magic again at 24 (the
// first frame header).
bool MagicSizesMagic(ProbeSource& s) {
  uint8_t h[28];
  if (!s.ReadExact(0, h, sizeof(h))) return false;
  return MultipleOf(bytes::U16LE(h + 16), 8) && MultipleOf(bytes::U16LE(h + 18), 8) &&
         bytes::U32LE(h + 24) == bytes::U32LE(h);
}

bool IsMpeg4StartOfSequenceOrPicture(const uint8_t* p) {
  return p[0] == 0 && p[1] == 0 && p[2] == 1 && (p[3] == 0xB0 || p[3] == 0xB6);
}

}  // namespace

bool ProbeFormat1(ProbeSource& s) {
  // No magic: the start time repeats as the first frame's time, and the
  // picture size is plausible.
  uint8_t h[24];
  if (!s.ReadExact(0, h, sizeof(h))) return false;
  const uint32_t start = bytes::U32LE(h + 4);
  const uint16_t width = bytes::U16LE(h + 8), height = bytes::U16LE(h + 10);
  return bytes::U32LE(h) != 0 && start != 0 && start == bytes::U32LE(h + 20) && width != 0 && height != 0 &&
         MultipleOf(width, 16) && MultipleOf(height, 16);
}

bool ProbeFormat3(ProbeSource& s) {
  uint8_t h[16];
  if (!s.ReadExact(0, h, sizeof(h)) || !BytesAre(h, "NDPT"sv)) return false;
  return MultipleOf(bytes::U16BE(h + 12), 16) && MultipleOf(bytes::U16BE(h + 14), 16);
}

bool ProbeFormat4(ProbeSource& s) {
  // The first frame (at the offset in the header) must be a key frame.
  uint32_t first;
  uint8_t kind;
  return BytesAre(s, 0, "RT4\0"sv) && U32LEAt(s, 28, first) && U8At(s, uint64_t(first) + 3, kind) && kind == 0;
}

bool ProbeFormat5(ProbeSource& s) { return U32LEIs(s, 0, 0xCAD3B6A6) && MagicSizesMagic(s); }

bool ProbeFormat6(ProbeSource& s) { return BytesAre(s, 0, "HZQZ"sv) && MagicSizesMagic(s); }

bool ProbeFormat7(ProbeSource& s) {
  return BytesAre(s, 0, "BVT2"sv) && BytesAre(s, 12, "E1.0"sv) && U32LEIs(s, 16, 0x09D709D7);
}

bool ProbeFormat11(ProbeSource& s) {
  uint8_t h[18];
  if (!s.ReadExact(0, h, sizeof(h)) || !BytesAre(h, "\x00\x00\x01\xC6"sv) || BytesAre(h + 4, "MPG4"sv)) return false;
  // The low bytes of width and height: multiples of 16.
  return (h[15] & 0x0F) == 0 && (h[17] & 0x0F) == 0;
}

bool ProbeFormat13(ProbeSource& s) {
  uint8_t h[20];
  if (!s.ReadExact(0, h, sizeof(h)) || bytes::U32LE(h) != 0x189) return false;
  const uint16_t width = bytes::U16LE(h + 16), height = bytes::U16LE(h + 18);
  return width != 0 && height != 0 && MultipleOf(width, 16) && MultipleOf(height, 16);
}

bool ProbeFormat14(ProbeSource& s) {
  // A 12-byte file header, then five packets chained by their payload sizes.
  if (!BytesAre(s, 0, "\x00\x00\x01\xC6"sv)) return false;
  constexpr int kPackets = 5;
  uint64_t offset = 12;
  for (int i = 0; i < kPackets; ++i) {
    uint8_t h[24];
    if (!s.ReadExact(offset, h, sizeof(h)) || !BytesAre(h, "\x00\x00\x01\xC7"sv)) return false;
    offset += sizeof(h) + uint64_t(bytes::U32LE(h + 19));
  }
  return true;
}

bool ProbeFormat15(ProbeSource& s) {
  // Packets of a 16-byte header (short layout) or a 24-byte one (long
  // layout); an MPEG-4 sequence or picture start follows the header of one
  // of the first 50 packets.
  constexpr int kPackets = 50;
  uint64_t first = 0;
  if (BytesAre(s, 0, "HVXI"sv)) {
    uint32_t v;
    if (!U32LEAt(s, 4, v)) return false;
    first = v;
  }
  uint64_t offset = first;
  for (int i = 0; i < kPackets; ++i) {  // short layout
    uint8_t h[20];
    if (!s.ReadExact(offset, h, sizeof(h)) || !BytesAre(h, "\x00\x00\x01\x89"sv)) break;
    if (IsMpeg4StartOfSequenceOrPicture(h + 16)) return true;
    if (BytesAre(h + 16, "\x00\x00\x01\xB3"sv)) break;
    offset += 16 + uint64_t(bytes::U16LE(h + 4));
  }
  offset = first;
  for (int i = 0; i < kPackets; ++i) {  // long layout
    uint8_t h[28];
    if (!s.ReadExact(offset, h, sizeof(h)) || !BytesAre(h, "\x00\x00\x01\x89"sv)) return false;
    if (IsMpeg4StartOfSequenceOrPicture(h + 24)) return true;
    if (BytesAre(h + 24, "\x00\x00\x01\xB3"sv)) return false;
    offset += 16 + uint64_t(bytes::U16LE(h + 4));
  }
  return false;
}

bool ProbeFormat16(ProbeSource& s) {
  uint8_t h[10];
  if (!s.ReadExact(0, h, sizeof(h))) return false;
  const uint32_t tag = bytes::U32LE(h);
  if (tag != 0 && !BytesAre(h, "MP4\0"sv)) return false;
  uint64_t first = bytes::U32BE(h + 6);
  if (first == 0) first = 416;
  return U32LEIs(s, first, 0x55AAAA55);
}

bool ProbeFormat18(ProbeSource& s) {
  return BytesAre(s, 0, "mpxh"sv) && U32LEIs(s, 4, 0x12345678) && U32LEIs(s, 65532, 0xAA550000);
}

bool ProbeFormat19(ProbeSource& s) {
  uint32_t first;
  return BytesAre(s, 0, "F0HG"sv) && U32LEAt(s, 16, first) && U32LEIs(s, first, 0x12346587);
}

}  // namespace quorbel
