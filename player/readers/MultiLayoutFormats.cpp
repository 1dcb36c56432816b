// Probes of the multi-layout and packetised layouts.
#include "player/readers/MultiLayoutFormats.h"
#include "player/readers/ProbeReading.h"

namespace quorbel {

using namespace std::literals;
using namespace probe;

namespace {

// Where a FormatId 2 recording lies in the file.
struct RecordingSpan {
  uint64_t start = 0;
  uint64_t length = 0;
};

// A Windows program file that carries the recording in its "video" section:
// the recording is the section's raw data after its first 4 bytes.
bool FindVideoSection(ProbeSource& s, RecordingSpan& span) {
  constexpr uint16_t kMaxSections = 96;  // the program file format's own limit
  constexpr size_t kSectionHeader = 40;
  uint32_t peHeader;
  uint16_t sections, optionalHeaderSize;
  if (!BytesAre(s, 0, "MZ"sv) || !U32LEAt(s, 60, peHeader) || !BytesAre(s, peHeader, "PE\0\0"sv) ||
      !U16LEAt(s, uint64_t(peHeader) + 6, sections) || !U16LEAt(s, uint64_t(peHeader) + 20, optionalHeaderSize))
    return false;
  const uint64_t table = uint64_t(peHeader) + 24 + optionalHeaderSize;
  for (uint16_t i = 0; i < std::min(sections, kMaxSections); ++i) {
    uint8_t h[kSectionHeader];
    if (!s.ReadExact(table + i * kSectionHeader, h, sizeof(h))) return false;
    if (!BytesAre(h, "video\0\0\0"sv)) continue;
    const uint32_t rawSize = bytes::U32LE(h + 16);
    if (rawSize < 4) return false;
    span.start = uint64_t(bytes::U32LE(h + 20)) + 4;
    span.length = rawSize - 4;
    return true;
  }
  return false;
}

bool IsMpeg4Start(const uint8_t* p, uint8_t code) { return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == code; }

// The five frame-header layouts, each followed by an MPEG-4 start code;
// h holds `have` bytes from the first frame on.
bool FirstFrameMatchesALayout(uint32_t type, const uint8_t* h, size_t have) {
  if (have >= 7 + 4 && h[0] == 16 && IsMpeg4Start(h + 7, 0xB0)) return true;
  if (have >= 12 + 4 && (h[0] == 16 || h[0] == 0) && IsMpeg4Start(h + 12, 0xB0)) return true;
  if (have >= 16 + 4 && h[0] == 0 && IsMpeg4Start(h + 16, 0xB6)) return true;
  if (have >= 14 + 4 && type == 1 && (h[0] == '!' || h[0] == 'a') && IsMpeg4Start(h + 14, 0xB0)) return true;
  if (have >= 14 + 4 && type == 0x01000002 && (h[8] == '"' || h[8] == 'b') && IsMpeg4Start(h + 14, 0xB0)) return true;
  return false;
}

// A transport stream section that starts in this packet: the offset of its
// table id within the packet, or 0 when the packet starts none.
size_t SectionStart(const uint8_t* packet) {
  constexpr size_t kPacket = 188;
  const bool unitStart = (packet[1] & 0x40) != 0;
  const uint8_t control = (packet[3] >> 4) & 3;
  if (!unitStart || !(control & 1)) return 0;
  size_t payload = 4;
  if (control & 2) payload += 1 + size_t(packet[4]);
  if (payload >= kPacket) return 0;
  const size_t section = payload + 1 + packet[payload];  // after the pointer field
  return section < kPacket ? section : 0;
}

uint16_t PidOf(const uint8_t* packet) { return uint16_t(((packet[1] & 0x1F) << 8) | packet[2]); }

// The end of the section at `section` within its packet (its CRC excluded).
size_t SectionEnd(const uint8_t* packet, size_t section) {
  constexpr size_t kPacket = 188;
  const size_t length = size_t((packet[section + 1] & 0x0F) << 8) | packet[section + 2];
  return std::min(section + 3 + (length >= 4 ? length - 4 : 0), kPacket);
}

}  // namespace

bool ProbeFormat2(ProbeSource& s) {
  RecordingSpan span;
  if (!FindVideoSection(s, span)) span = {0, s.Size()};
  // 28-byte recording header (16 more for two of the types), then the
  // offset of the first frame.
  uint32_t type, first;
  if (span.length < 28 || !U32LEAt(s, span.start, type)) return false;
  if (type != 1 && type != 0x100 && type != 0x01000002) return false;
  const uint64_t firstField = type == 0x100 ? 28 : 44;
  if (firstField + 4 > span.length || !U32LEAt(s, span.start + firstField, first)) return false;
  if (first == 0) first = 8028;
  if (first >= span.length) return false;
  uint8_t h[20];
  const size_t have = size_t(std::min<uint64_t>(sizeof(h), span.length - first));
  if (!s.ReadExact(span.start + first, h, have)) return false;
  return FirstFrameMatchesALayout(type, h, have);
}

bool ProbeFormat21(ProbeSource& s) {
  return BytesAre(s, 0, "\x11\xD2\xD3\xAB\xBA\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65"sv) &&
         (BytesAre(s, 104, "H264"sv) || BytesAre(s, 104, "XVID"sv));
}

bool ProbeFormat24(ProbeSource& s) {
  // Every 188-byte packet of the first 128 KiB starts with the sync byte;
  // the programme association table points at a programme map whose first
  // elementary stream is H.264.
  constexpr size_t kWindow = 128 << 10;
  constexpr size_t kPacket = 188;
  const std::vector<uint8_t> w = Window(s, 0, kWindow);
  const size_t packets = w.size() / kPacket;
  if (packets == 0) return false;
  for (size_t i = 0; i < packets; ++i)
    if (w[i * kPacket] != 0x47) return false;

  int mapPid = -1;
  for (size_t i = 0; i < packets && mapPid < 0; ++i) {
    const uint8_t* p = &w[i * kPacket];
    const size_t section = PidOf(p) == 0 ? SectionStart(p) : 0;
    if (section == 0 || section + 8 > kPacket || p[section] != 0x00) continue;
    const size_t end = SectionEnd(p, section);
    for (size_t e = section + 8; e + 4 <= end; e += 4) {
      if (bytes::U16BE(p + e) != 0) {  // programme 0 names the network table
        mapPid = bytes::U16BE(p + e + 2) & 0x1FFF;
        break;
      }
    }
  }
  if (mapPid < 0) return false;
  for (size_t i = 0; i < packets; ++i) {
    const uint8_t* p = &w[i * kPacket];
    const size_t section = PidOf(p) == mapPid ? SectionStart(p) : 0;
    if (section == 0 || section + 12 > kPacket || p[section] != 0x02) continue;
    const size_t end = SectionEnd(p, section);
    const size_t programInfo = size_t((p[section + 10] & 0x0F) << 8) | p[section + 11];
    const size_t firstStream = section + 12 + programInfo;
    return firstStream + 5 <= end && p[firstStream] == 0x1B;
  }
  return false;
}

bool ProbeFormat27(ProbeSource& s) { return BytesAre(s, 0, "iVS8000@huawei-3com"sv); }

bool ProbeFormat45(ProbeSource& s) { return BytesAre(s, 4, "6x4Orx4O"sv); }

bool ProbeFormat53(ProbeSource& s) {
  // The first frame header at 8192 or at the offset stored at 4; under one
  // of the three header layouts the next header begins with the marker too.
  constexpr uint32_t kMarker = 0x19730614;
  uint64_t first = 8192;
  if (!U32LEIs(s, first, kMarker)) {
    uint32_t stated;
    if (!U32LEAt(s, 4, stated) || !U32LEIs(s, stated, kMarker)) return false;
    first = stated;
  }
  uint8_t h[64];
  const size_t have = s.ReadAt(first, h, sizeof(h));
  if (have >= 44) {
    const uint64_t size = bytes::U32LE(h + 12), trailing = bytes::U32LE(h + 16);
    const bool key = bytes::U32LE(h + 20) == 1;
    // Key frames carry 568 more header bytes; the 44-byte layout's frame
    // offsets and lengths differ from the 64-byte one's but end at the same
    // place relative to its header.
    const uint64_t body = (key ? 568 : 0) + size + trailing;
    if (have >= 64 && U32LEIs(s, first + 64 + body, kMarker)) return true;
    if (U32LEIs(s, first + 44 + body, kMarker)) return true;
  }
  if (have >= 16) {
    const bool key = bytes::U16LE(h + 14) == 1;
    const uint64_t next = first + 16 + (key ? 56 : 0) + bytes::U32LE(h + 8);
    if (U32LEIs(s, next, kMarker)) return true;
  }
  return false;
}

}  // namespace quorbel
