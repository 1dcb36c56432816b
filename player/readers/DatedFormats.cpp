// Probes of the layouts that carry a recording date per frame.
#include "player/readers/DatedFormats.h"
#include "player/readers/ProbeReading.h"

namespace quorbel {

using namespace std::literals;
using namespace probe;

bool ProbeFormat10(ProbeSource& s) {
  return BytesAre(s, 0, "DALI"sv) && (BytesAre(s, 4, "MP4\0"sv) || BytesAre(s, 4, "264D"sv));
}

bool ProbeFormat12(ProbeSource& s) { return BytesAre(s, 0, "BLUESKY\0"sv); }

bool ProbeFormat30(ProbeSource& s) {
  // 96-byte packet headers chained by their payload sizes; the first three
  // video packets (kind 0 or 0x20) must each hold an MPEG-4 picture. The walk
  // is bounded so that a chain of tiny non-video packets cannot make the
  // probe read through the whole file.
  constexpr int kVideoPackets = 3;
  constexpr int kMaxPackets = 64;
  uint64_t offset = 0;
  int video = 0;
  for (int i = 0; i < kMaxPackets; ++i) {
    uint8_t h[96];
    if (!s.ReadExact(offset, h, sizeof(h))) return false;
    const uint64_t payload = bytes::U16LE(h + 4);
    if (h[6] == 0 || h[6] == 0x20) {
      if (!BytesAre(s, offset + sizeof(h), "\x00\x00\x01\xB6"sv)) return false;
      if (++video == kVideoPackets) return true;
    }
    offset += sizeof(h) + payload;
  }
  return false;
}

bool ProbeFormat40(ProbeSource& s) {
  // A Motion JPEG chunk at 2048: start of image and a quantisation table.
  return BytesAre(s, 2048, "00db"sv) && BytesAre(s, 2056, "\xFF\xD8\xFF\xDB"sv);
}

bool ProbeFormat56(ProbeSource& s) {
  // FF FF and a chunk marker within the first 256 bytes, then eight chunks
  // in a row that carry a marker.
  constexpr uint32_t kPlainChunk = 0xE00001B3;  // 30 + L bytes
  constexpr uint32_t kVideoChunk = 0xE00005BF;  // 35 + L bytes
  constexpr size_t kSearch = 256;
  constexpr int kChunks = 8;
  const std::vector<uint8_t> head = Window(s, 0, kSearch);
  uint64_t chunk = 0;
  bool found = false;
  for (size_t p = 0; p + 6 <= head.size(); ++p) {
    const uint32_t marker = bytes::U32LE(&head[p + 2]);
    if (head[p] == 0xFF && head[p + 1] == 0xFF && (marker == kPlainChunk || marker == kVideoChunk)) {
      chunk = p + 2;
      found = true;
      break;
    }
  }
  if (!found) return false;
  for (int i = 0; i < kChunks; ++i) {
    uint8_t h[30];
    if (!s.ReadExact(chunk, h, sizeof(h))) return false;
    const uint32_t marker = bytes::U32LE(h);
    const uint64_t length = bytes::U32LE(h + 8);
    if (marker == kPlainChunk) {
      chunk += 30 + length;
    } else if (marker == kVideoChunk) {
      chunk += 35 + length;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace quorbel
