// Probes of the layouts decoded by makers' decoder libraries.
#include "player/readers/MakerDecoderFormats.h"
#include "player/readers/ProbeReading.h"

namespace quorbel {

using namespace std::literals;
using namespace probe;

namespace {

// Headers examined after the first frame when looking for one that states
// the picture size.
constexpr int kSizeHeadersExamined = 21;

bool IsMakerFrameMarker(const uint8_t* p, bool withNotVideo) {
  return p[0] == 0 && p[1] == 0 && p[2] == 1 && (p[3] == 0x0E || p[3] == 0x0B || (withNotVideo && p[3] == 0x0D));
}

}  // namespace

bool ProbeFormat20(ProbeSource& s) {
  return BytesAre(s, 0, "\x00\x00\x01\xF0"sv) && BytesAre(s, 4, "TCFF"sv) &&
         (BytesAre(s, 35, "HBGKBMWH"sv) || BytesAre(s, 35, "4HKH"sv));
}

bool ProbeFormat25(ProbeSource& s) {
  // The frame header right after the 16-byte file header.
  uint8_t m[4];
  return BytesAre(s, 0, "HHDV"sv) && s.ReadExact(16, m, 4) && IsMakerFrameMarker(m, true);
}

bool ProbeFormat35(ProbeSource& s) { return BytesAre(s, 189, "XFHK"sv) && BytesAre(s, 214, "4HKH"sv); }

bool ProbeFormat43(ProbeSource& s) { return BytesAre(s, 0, "KAERH.264"sv); }

bool ProbeFormat49(ProbeSource& s) {
  // 24-byte headers chained by the payload size at 20; one of the headers
  // after the first states a picture size.
  constexpr uint32_t kMarker = 0xA0A46801;
  uint8_t h[24];
  if (!s.ReadExact(0, h, sizeof(h)) || bytes::U32LE(h) != kMarker) return false;
  uint64_t offset = sizeof(h) + uint64_t(bytes::U32LE(h + 20));
  for (int i = 0; i < kSizeHeadersExamined; ++i) {
    if (!s.ReadExact(offset, h, sizeof(h))) return false;
    if (bytes::U32LE(h) == kMarker && bytes::U16LE(h + 4) != 0 && bytes::U16LE(h + 6) != 0) return true;
    offset += sizeof(h) + uint64_t(bytes::U32LE(h + 20));
  }
  return false;
}

bool ProbeFormat50(ProbeSource& s) {
  // 32-byte headers chained by the payload size at 4; one of the headers
  // after the first is a video header with a picture size.
  constexpr std::string_view kMarker = "\x00\x00\x01\x68"sv;
  uint8_t h[32];
  if (!s.ReadExact(0, h, sizeof(h)) || !BytesAre(h + 12, kMarker)) return false;
  uint64_t offset = sizeof(h) + uint64_t(bytes::U16LE(h + 4));
  for (int i = 0; i < kSizeHeadersExamined; ++i) {
    if (!s.ReadExact(offset, h, sizeof(h))) return false;
    if (BytesAre(h + 12, kMarker) && bytes::U16LE(h) != 0 && bytes::U16LE(h + 2) != 0 && bytes::U16LE(h + 16) == 0x0102)
      return true;
    offset += sizeof(h) + uint64_t(bytes::U16LE(h + 4));
  }
  return false;
}

bool ProbeFormat51(ProbeSource& s) {
  // The maker frame header inside the first 36-byte frame header (at 99).
  uint8_t m[4];
  return s.ReadExact(123, m, 4) && IsMakerFrameMarker(m, false);
}

}  // namespace quorbel
