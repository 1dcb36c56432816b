// Probes of the packet-chain and frame-table layouts, and of the fallback.
#include "player/readers/PacketChainFormats.h"
#include "player/readers/ProbeReading.h"

namespace quorbel {

using namespace std::literals;
using namespace probe;

bool ProbeFormat8(ProbeSource& s) {
  // Low bytes of the stream record's width (56) and height (60): multiples
  // of 16.
  uint8_t h[64];
  if (!s.ReadExact(0, h, sizeof(h))) return false;
  return bytes::U32LE(h + 4) == 6 && (h[56] & 0x0F) == 0 && (h[60] & 0x0F) == 0;
}

bool ProbeFormat9(ProbeSource& s) {
  // The table at the offset stored at 84 begins "PFTB" and repeats its own
  // offset.
  uint8_t h[88];
  if (!s.ReadExact(0, h, sizeof(h)) || !BytesAre(h, "IVGT"sv) || bytes::U32LE(h + 80) <= 3) return false;
  const uint32_t table = bytes::U32LE(h + 84);
  return BytesAre(s, table, "PFTB"sv) && U32LEIs(s, uint64_t(table) + 4, table);
}

bool ProbeFormat17(ProbeSource& s) {
  // Maker frame headers (12 bytes) in the first 1 MiB: a key frame header
  // before an MPEG-4 object start and a delta frame header before a picture.
  constexpr size_t kWindow = 1 << 20;
  const std::vector<uint8_t> w = Window(s, 0, kWindow);
  bool key = false, delta = false;
  for (size_t p = 0; p + 16 <= w.size(); ++p) {
    if (w[p] != 0 || w[p + 1] != 0 || w[p + 2] != 1) continue;
    const uint8_t marker = w[p + 3];
    if ((marker == 0x0E || marker == 0x1E) && BytesAre(&w[p + 12], "\x00\x00\x01\x00"sv)) key = true;
    if ((marker == 0x0B || marker == 0x1B) && BytesAre(&w[p + 12], "\x00\x00\x01\xB6"sv)) delta = true;
    if (key && delta) return true;
  }
  return false;
}

bool ProbeFormat26(ProbeSource& s) {
  // 28-byte packet headers chained by the payload size at 8; the first three
  // video packets start with an MPEG-4 object (key) or picture (delta). The
  // walk is bounded so that tiny non-video packets cannot make the probe read
  // through the whole file.
  constexpr int kVideoPackets = 3;
  constexpr int kMaxPackets = 64;
  constexpr uint32_t kMaxOtherPayload = 0xFFFF;
  uint64_t offset = 0;
  int video = 0;
  for (int i = 0; i < kMaxPackets; ++i) {
    uint8_t h[28];
    if (!s.ReadExact(offset, h, sizeof(h))) return false;
    const uint32_t payload = bytes::U32LE(h + 8);
    if (h[0] == 0 || h[0] == 1) {
      const std::string_view start = h[0] == 0 ? "\x00\x00\x01\x00"sv : "\x00\x00\x01\xB6"sv;
      if (!BytesAre(s, offset + sizeof(h), start)) return false;
      if (++video == kVideoPackets) return true;
    } else if (payload > kMaxOtherPayload) {
      return false;
    }
    offset += sizeof(h) + uint64_t(payload);
  }
  return false;
}

bool ProbeFormat32(ProbeSource& s) {
  // 12-byte packet headers chained by the payload length at 8: more than ten
  // packets among the first 50, one of them the end of a frame (00 00 01 00).
  constexpr int kMaxPackets = 50;
  constexpr int kMinPackets = 11;
  constexpr uint32_t kMaxPayload = 0xFFFF;
  uint64_t offset = 0;
  bool frameEnd = false;
  for (int passed = 0; passed < kMaxPackets;) {
    uint8_t h[12];
    if (!s.ReadExact(offset, h, sizeof(h))) return false;
    const uint32_t payload = bytes::U32LE(h + 8);
    if (payload > kMaxPayload) return false;
    if (BytesAre(h, "\x00\x00\x01\x00"sv)) frameEnd = true;
    ++passed;
    if (passed >= kMinPackets && frameEnd) return true;
    offset += sizeof(h) + uint64_t(payload);
  }
  return false;
}

bool ProbeFallback(ProbeSource& s) {
  uint8_t h[16];
  if (!s.ReadExact(0, h, sizeof(h))) return false;
  return bytes::U32LE(h) == 0x8765FEDC && (bytes::U32LE(h + 8) != 0 || bytes::U32LE(h + 12) != 0);
}

}  // namespace quorbel
