#pragma once
// One probe per recording layout: a pure function over the bytes of a
// ProbeSource that answers whether the file has that layout. A probe reads
// only the few bytes it needs (a bounded window for the layouts found by
// scanning) and does not match when it cannot read them.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/ByteOrder.h"
#include "player/readers/ProbeSource.h"

namespace quorbel {

// Fixed-header frame layouts.
bool ProbeFormat1(ProbeSource& source);
bool ProbeFormat3(ProbeSource& source);
bool ProbeFormat4(ProbeSource& source);
bool ProbeFormat5(ProbeSource& source);
bool ProbeFormat6(ProbeSource& source);
bool ProbeFormat7(ProbeSource& source);
bool ProbeFormat11(ProbeSource& source);
bool ProbeFormat13(ProbeSource& source);
bool ProbeFormat14(ProbeSource& source);
bool ProbeFormat15(ProbeSource& source);
bool ProbeFormat16(ProbeSource& source);
bool ProbeFormat18(ProbeSource& source);
bool ProbeFormat19(ProbeSource& source);

// Layouts with a recording date per frame.
bool ProbeFormat10(ProbeSource& source);
bool ProbeFormat12(ProbeSource& source);
bool ProbeFormat30(ProbeSource& source);
bool ProbeFormat40(ProbeSource& source);
bool ProbeFormat56(ProbeSource& source);

// Layouts decoded by makers' decoder libraries.
bool ProbeFormat20(ProbeSource& source);
bool ProbeFormat25(ProbeSource& source);
bool ProbeFormat35(ProbeSource& source);
bool ProbeFormat43(ProbeSource& source);
bool ProbeFormat49(ProbeSource& source);
bool ProbeFormat50(ProbeSource& source);
bool ProbeFormat51(ProbeSource& source);

// Standard containers: AVI, program stream (MPEG-4 Part 2 / H.264), H.264
// in 32-byte blocks.
bool ProbeFormat36(ProbeSource& source);
bool ProbeFormat37(ProbeSource& source);
bool ProbeFormat48(ProbeSource& source);
bool ProbeFormat54(ProbeSource& source);

// Chunks with recorder clocks.
bool ProbeFormat22(ProbeSource& source);
bool ProbeFormat29(ProbeSource& source);
bool ProbeFormat41(ProbeSource& source);
bool ProbeFormat44(ProbeSource& source);
bool ProbeFormat55(ProbeSource& source);

// Packet chains and frame tables.
bool ProbeFormat8(ProbeSource& source);
bool ProbeFormat9(ProbeSource& source);
bool ProbeFormat17(ProbeSource& source);
bool ProbeFormat26(ProbeSource& source);
bool ProbeFormat32(ProbeSource& source);
// 0x8765FEDC files; tried only when nothing else matched.
bool ProbeFallback(ProbeSource& source);

// Multi-layout and packetised layouts.
bool ProbeFormat2(ProbeSource& source);
bool ProbeFormat21(ProbeSource& source);
bool ProbeFormat24(ProbeSource& source);
bool ProbeFormat27(ProbeSource& source);
bool ProbeFormat45(ProbeSource& source);
bool ProbeFormat53(ProbeSource& source);

// Further single-layout formats. FormatId 23 is tried only when a file is
// opened, never by the Probe export.
bool ProbeFormat23(ProbeSource& source);
bool ProbeFormat28(ProbeSource& source);
bool ProbeFormat31(ProbeSource& source);
bool ProbeFormat34(ProbeSource& source);
bool ProbeFormat38(ProbeSource& source);
bool ProbeFormat39(ProbeSource& source);
bool ProbeFormat46(ProbeSource& source);
bool ProbeFormat47(ProbeSource& source);
bool ProbeFormat52(ProbeSource& source);

// Reading helpers shared by the probe files. Each returns false when not all
// of the bytes it needs are in the file.
namespace probe {

inline bool U8At(ProbeSource& s, uint64_t offset, uint8_t& v) { return s.ReadExact(offset, &v, 1); }
inline bool U16LEAt(ProbeSource& s, uint64_t offset, uint16_t& v) {
  uint8_t b[2];
  if (!s.ReadExact(offset, b, 2)) return false;
  v = bytes::U16LE(b);
  return true;
}
inline bool U16BEAt(ProbeSource& s, uint64_t offset, uint16_t& v) {
  uint8_t b[2];
  if (!s.ReadExact(offset, b, 2)) return false;
  v = bytes::U16BE(b);
  return true;
}
inline bool U32LEAt(ProbeSource& s, uint64_t offset, uint32_t& v) {
  uint8_t b[4];
  if (!s.ReadExact(offset, b, 4)) return false;
  v = bytes::U32LE(b);
  return true;
}
inline bool U32BEAt(ProbeSource& s, uint64_t offset, uint32_t& v) {
  uint8_t b[4];
  if (!s.ReadExact(offset, b, 4)) return false;
  v = bytes::U32BE(b);
  return true;
}
// The uint32 at offset equals value.
inline bool U32LEIs(ProbeSource& s, uint64_t offset, uint32_t value) {
  uint32_t v;
  return U32LEAt(s, offset, v) && v == value;
}

// The bytes at offset are exactly text (embedded zero bytes included: use
// the sv literal, "RT4\0"sv).
inline bool BytesAre(ProbeSource& s, uint64_t offset, std::string_view text) {
  uint8_t b[64];
  if (text.size() > sizeof(b) || !s.ReadExact(offset, b, text.size())) return false;
  return std::equal(text.begin(), text.end(), b, [](char c, uint8_t x) { return uint8_t(c) == x; });
}
// The same for bytes already in memory (p holds at least text.size() bytes).
inline bool BytesAre(const uint8_t* p, std::string_view text) {
  return std::equal(text.begin(), text.end(), p, [](char c, uint8_t x) { return uint8_t(c) == x; });
}

// Up to limit bytes from offset: fewer near the end of the file.
inline std::vector<uint8_t> Window(ProbeSource& s, uint64_t offset, size_t limit) {
  const uint64_t size = s.Size();
  if (offset >= size) return {};
  std::vector<uint8_t> w(size_t(std::min<uint64_t>(limit, size - offset)));
  w.resize(s.ReadAt(offset, w.data(), w.size()));
  return w;
}

}  // namespace probe
}  // namespace quorbel
