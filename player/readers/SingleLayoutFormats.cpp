// Probes of the further single-layout formats.
#include "player/readers/SingleLayoutFormats.h"
#include "player/readers/ProbeReading.h"

namespace quorbel {

using namespace std::literals;
using namespace probe;

bool ProbeFormat23(ProbeSource& s) { return BytesAre(s, 0, "Genetec Omnicast Archive v4.10"sv); }

bool ProbeFormat28(ProbeSource& s) {
  uint8_t h[4];
  if (!s.ReadExact(0, h, sizeof(h))) return false;
  return BytesAre(h, "264D"sv) || BytesAre(h, "AVDE"sv) || BytesAre(h, "JUFE"sv) || BytesAre(h, "\x00\x00\x01\xFC"sv) ||
         BytesAre(h, "\x00\x00\x01\xFD"sv);
}

bool ProbeFormat31(ProbeSource& s) { return BytesAre(s, 0, "UNIONSOFT"sv); }

bool ProbeFormat34(ProbeSource& s) {
  // The header's counters agree, and the "00hc" chunk at 168 announces a
  // 40-byte "4HKH" header.
  uint8_t h[184];
  if (!s.ReadExact(0, h, sizeof(h)) || !BytesAre(h + 36, "HikDec"sv)) return false;
  // 32-bit arithmetic, wrapping as the recorder's own fields do.
  const uint32_t counted = bytes::U32LE(h + 112) + bytes::U32LE(h + 116);
  const uint32_t span = bytes::U32LE(h + 124) - bytes::U32LE(h + 120);
  return counted == span / 8 && BytesAre(h + 168, "00hc"sv) && bytes::U32LE(h + 172) == 40 &&
         BytesAre(h + 180, "4HKH"sv);
}

bool ProbeFormat38(ProbeSource& s) {
  // After the 512-byte header, within 192 KiB, the first video chunk
  // ("00dc" or "01dc", 4-byte aligned); the chunk after it is video or audio.
  constexpr uint64_t kHeader = 512;
  constexpr size_t kSearch = 192 << 10;
  if (!U32LEIs(s, 0, 0x12345678)) return false;
  const std::vector<uint8_t> w = Window(s, kHeader, kSearch);
  for (size_t p = 0; p + 4 <= w.size(); p += 4) {
    if (!BytesAre(&w[p], "00dc"sv) && !BytesAre(&w[p], "01dc"sv)) continue;
    const uint64_t chunk = kHeader + p;
    uint8_t h[12];
    if (!s.ReadExact(chunk, h, sizeof(h))) return false;
    // With "H264" after the id the frame size follows it; else it is at 4.
    const uint64_t size = BytesAre(h + 4, "H264"sv) ? bytes::U32LE(h + 8) : bytes::U32LE(h + 4);
    const uint64_t next = chunk + 32 + ((size + 7) & ~uint64_t(7));
    uint8_t id[4];
    return s.ReadExact(next, id, sizeof(id)) && (BytesAre(id + 2, "dc"sv) || BytesAre(id + 2, "wb"sv));
  }
  return false;
}

bool ProbeFormat39(ProbeSource& s) {
  // A table of frame offsets whose first entry points just past the 64 KiB
  // table; the first key or delta entry among the first 20 points at a
  // readable frame header (64 bytes and the 4 that follow).
  constexpr uint32_t kOffsetMask = 0x0FFFFFFF;
  constexpr int kEntries = 20;
  constexpr size_t kFrameHeaderAndStart = 64 + 4;
  uint8_t table[kEntries * 4];
  const size_t have = s.ReadAt(0, table, sizeof(table)) / 4;
  if (have == 0 || (bytes::U32LE(table) & kOffsetMask) != 0x10000) return false;
  for (size_t i = 0; i < have; ++i) {
    const uint32_t entry = bytes::U32LE(table + 4 * i);
    if (entry == 0) return false;  // end of the table
    const uint32_t kind = entry >> 28;
    if (kind != 0xC && kind != 0x8) continue;
    uint8_t frame[kFrameHeaderAndStart];
    return s.ReadExact(entry & kOffsetMask, frame, sizeof(frame));
  }
  return false;
}

bool ProbeFormat46(ProbeSource& s) {
  return BytesAre(s, 0, "LAUNCHDIGITAL\0\0\0"sv) && BytesAre(s, 20, "H264"sv) && BytesAre(s, 60, "\x00\x00\x01\xB3"sv);
}

bool ProbeFormat47(ProbeSource& s) { return BytesAre(s, 0, "LVFF"sv) && BytesAre(s, 80, "lvf video stream"sv); }

}  // namespace quorbel
