// FormatId 24: an MPEG-2 transport stream whose programme carries H.264
// first. A frame spans every packet, of any PID, from one payload-unit start
// of the video PID to the next; the reader joins the video payloads again.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/ByteOrder.h"
#include "player/readers/CodecKind.h"
#include "player/readers/MultiLayoutFormats.h"
#include "player/readers/ProbeReading.h"

namespace quorbel {

using namespace probe;
using platform::File;

namespace {

constexpr size_t kPacket = 188;
constexpr uint8_t kSync = 0x47;
constexpr uint8_t kStreamTypeH264 = 0x1B;

uint16_t PidOf(const uint8_t* packet) { return uint16_t(((packet[1] & 0x1F) << 8) | packet[2]); }
bool UnitStart(const uint8_t* packet) { return (packet[1] & 0x40) != 0; }

// Where the packet's payload begins (after any adaptation field), or
// kPacket when it carries none.
size_t PayloadStart(const uint8_t* packet) {
  const uint8_t control = (packet[3] >> 4) & 3;
  if (!(control & 1)) return kPacket;
  const size_t start = (control & 2) ? 5 + size_t(packet[4]) : 4;
  return std::min(start, kPacket);
}

// A section that starts in this packet: the offset of its table id within
// the packet, or 0 when the packet starts none.
size_t SectionStart(const uint8_t* packet) {
  if (!UnitStart(packet)) return 0;
  const size_t payload = PayloadStart(packet);
  if (payload >= kPacket) return 0;
  const size_t section = payload + 1 + packet[payload];  // after the pointer field
  return section < kPacket ? section : 0;
}

// The end of the section at `section` within its packet (its CRC excluded).
size_t SectionEnd(const uint8_t* packet, size_t section) {
  if (section + 3 > kPacket) return section;
  const size_t length = size_t((packet[section + 1] & 0x0F) << 8) | packet[section + 2];
  return std::min(section + 3 + (length >= 4 ? length - 4 : 0), kPacket);
}

// The first 128 KiB: sync bytes throughout, the programme association table,
// and the programme map it names, whose first stream must be H.264. Gives
// that stream's PID.
bool FindVideoPid(ProbeSource& s, uint16_t& videoPid) {
  constexpr size_t kWindow = 128 << 10;
  const std::vector<uint8_t> w = Window(s, 0, kWindow);
  const size_t packets = w.size() / kPacket;
  if (packets == 0) return Rejected("shorter than one transport packet");
  for (size_t i = 0; i < packets; ++i)
    if (w[i * kPacket] != kSync) return Rejected("a packet of the first 128 KiB lacks the sync byte");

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
  if (mapPid < 0) return Rejected("no programme association table naming a programme");
  for (size_t i = 0; i < packets; ++i) {
    const uint8_t* p = &w[i * kPacket];
    const size_t section = PidOf(p) == mapPid ? SectionStart(p) : 0;
    if (section == 0 || section + 12 > kPacket || p[section] != 0x02) continue;
    const size_t end = SectionEnd(p, section);
    const size_t programInfo = size_t((p[section + 10] & 0x0F) << 8) | p[section + 11];
    const size_t firstStream = section + 12 + programInfo;
    if (firstStream + 5 > end || p[firstStream] != kStreamTypeH264)
      return Rejected("the programme's first stream is not H.264");
    videoPid = bytes::U16BE(p + firstStream + 1) & 0x1FFF;
    return true;
  }
  return Rejected("no programme map table in the first 128 KiB");
}

// The elementary stream bytes of a video packet: after the adaptation field
// and, at a unit start, after the PES header. Empty when it carries none.
std::pair<size_t, size_t> VideoPayload(const uint8_t* packet) {
  size_t start = PayloadStart(packet);
  if (start < kPacket && UnitStart(packet)) {
    if (start + 9 > kPacket) return {kPacket, 0};
    start = std::min(kPacket, start + 9 + packet[start + 8]);
  }
  return {start, kPacket - start};
}

// An access unit is a key frame when it opens with a sequence parameter set;
// access unit delimiters in front of it are passed over.
bool OpensWithSequenceParameters(const uint8_t* es, size_t length) {
  size_t i = 0;
  for (;;) {
    while (i + 3 <= length && !(es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1)) ++i;
    if (i + 4 > length) return false;
    const uint8_t nalType = es[i + 3] & 0x1F;
    if (nalType != 9) return nalType == 7;
    i += 4;
  }
}

class Format24Reader final : public FileReader {
 public:
  explicit Format24Reader(int32_t portTag) : FileReader(portTag) {}

 protected:
  bool ParseHeader(File& file) override {
    FileProbeSource source(file);
    if (!FindVideoPid(source, videoPid_)) return RejectHeader(LastRejection());
    codecKind_ = kCodecH264;
    width_ = height_ = 0;
    return true;
  }

  void ScanFrames(File& file, uint64_t fileSize) override {
    constexpr size_t kChunkPackets = 1024;  // 188 KiB reads: they stay in the cache while scanned
    std::vector<uint8_t> chunk(kChunkPackets * kPacket);
    bool open = false;
    uint64_t frameStart = 0;
    // The first elementary stream bytes of the open frame, which tell its kind.
    uint8_t head[64];
    size_t headLength = 0;
    auto closeFrame = [&](uint64_t end) {
      if (!open) return true;
      const bool key = OpensWithSequenceParameters(head, headLength);
      return AddIndexEntry(frameStart, uint32_t(std::min<uint64_t>(end - frameStart, UINT32_MAX)), 0, !key);
    };
    // Whole packets from offset 0 up to the first without the sync byte.
    bool more = true;
    for (uint64_t offset = 0; more && offset < fileSize;) {
      if (StopRequested()) return;  // also where no video unit starts for long
      const size_t packets = file.ReadAt(offset, chunk.data(), chunk.size()) / kPacket;
      more = packets == kChunkPackets;
      for (size_t i = 0; i < packets; ++i, offset += kPacket) {
        const uint8_t* p = &chunk[i * kPacket];
        if (p[0] != kSync) {
          more = false;
          break;
        }
        if (PidOf(p) != videoPid_) continue;
        if (UnitStart(p)) {
          if (!closeFrame(offset)) return;
          open = true;
          frameStart = offset;
          headLength = 0;
        }
        if (open && headLength < sizeof head) {
          const auto [start, length] = VideoPayload(p);
          const size_t n = std::min(length, sizeof head - headLength);
          std::memcpy(head + headLength, p + start, n);
          headLength += n;
        }
      }
    }
    // The frame still open at the end keeps size 0: nothing closes it.
    closeFrame(frameStart);
  }

  // Keeps the video payloads of the frame's packets, in order.
  void FixupFrame(uint8_t* buffer, uint32_t& size, uint32_t, const IndexEntry&) override {
    uint32_t out = 0;
    for (uint32_t pos = 0; pos + kPacket <= size && buffer[pos] == kSync; pos += kPacket) {
      const uint8_t* p = buffer + pos;
      if (PidOf(p) != videoPid_) continue;
      const auto [start, length] = VideoPayload(p);
      std::memmove(buffer + out, p + start, length);
      out += uint32_t(length);
    }
    size = out;
  }

 private:
  uint16_t videoPid_ = 0;
};

}  // namespace

bool ProbeFormat24(ProbeSource& s) {
  uint16_t pid;
  return FindVideoPid(s, pid);
}

std::unique_ptr<FileReader> NewFormat24Reader(int32_t portTag) { return std::make_unique<Format24Reader>(portTag); }

}  // namespace quorbel
