// FormatId 39: a 64 KiB table of frame offsets at the start of the file (top
// four bits the kind, low 28 bits the offset of a 64-byte frame header),
// frames after it. H.264 key frames get the recorder's parameter sets in
// front.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/ByteOrder.h"
#include "player/readers/CodecKind.h"
#include "player/readers/ProbeReading.h"
#include "player/readers/SingleLayoutFormats.h"
#include "player/readers/SingleLayoutScan.h"

namespace quorbel {

using namespace probe;
using bytes::U16LE;
using bytes::U32LE;
using platform::File;

namespace {

constexpr uint32_t kOffsetMask = 0x0FFFFFFF;
constexpr uint32_t kKeyKind = 0xC, kDeltaKind = 0x8;
constexpr size_t kTableEntries = 16384;
constexpr uint32_t kFrameHeader = 64;
// ParseHeader and the probe look this far for the first frame entry.
constexpr size_t kFirstEntries = 20;

bool IsFrameEntry(uint32_t entry) { return (entry >> 28) == kKeyKind || (entry >> 28) == kDeltaKind; }

}  // namespace

bool ProbeFormat39(ProbeSource& s) {
  // The first entry points just past the table; the first key or delta
  // entry points at a readable frame header (64 bytes and the 4 that follow).
  uint8_t table[kFirstEntries * 4];
  const size_t have = s.ReadAt(0, table, sizeof(table)) / 4;
  if (have == 0 || (U32LE(table) & kOffsetMask) != 0x10000) return Rejected("first table entry is not 0x10000");
  for (size_t i = 0; i < have; ++i) {
    const uint32_t entry = U32LE(table + 4 * i);
    if (entry == 0) break;  // end of the table
    if (!IsFrameEntry(entry)) continue;
    uint8_t frame[kFrameHeader + 4];
    return s.ReadExact(entry & kOffsetMask, frame, sizeof(frame)) || Rejected("first frame header cut off");
  }
  return Rejected("no key or delta entry among the first 20");
}

namespace {

class Format39Reader final : public FileReader {
 public:
  explicit Format39Reader(int32_t portTag) : FileReader(portTag) {}

  void FixupFrame(uint8_t* buffer, uint32_t& size, uint32_t capacity, const IndexEntry& entry) override {
    constexpr uint32_t kPrefix = sizeof kFormat39ParameterSets;
    if (codecKind_ != kCodecH264 || entry.framesSinceKey != 0 || capacity - size < kPrefix) return;
    std::memmove(buffer + kPrefix, buffer, size);
    std::memcpy(buffer, kFormat39ParameterSets, kPrefix);
    size += kPrefix;
  }

 protected:
  bool ParseHeader(File& file) override {
    // The first frame entry and its header: the codec from the frame's first
    // bytes, the picture size in 16-pixel units.
    uint8_t table[kFirstEntries * 4];
    const size_t have = file.ReadAt(0, table, sizeof table) / 4;
    for (size_t i = 0; i < have; ++i) {
      const uint32_t entry = U32LE(table + 4 * i);
      if (!IsFrameEntry(entry)) continue;
      uint8_t h[kFrameHeader + 4];
      if (!singlelayout::ReadExact(file, entry & kOffsetMask, h, sizeof h)) return RejectHeader("first frame header cut off");
      const bool mpeg4 = h[kFrameHeader] == 0 && h[kFrameHeader + 1] == 0 && h[kFrameHeader + 2] == 1 &&
                         h[kFrameHeader + 3] == 0xB6;
      codecKind_ = mpeg4 ? kCodecMpeg4 : kCodecH264;
      width_ = h[5] * 16;
      height_ = h[4] * 16;
      // Room for the parameter sets in front of the largest frame.
      frameBufferSize_ = std::max<uint32_t>(frameBufferSize_, 0xFFFF + sizeof kFormat39ParameterSets);
      return true;
    }
    return RejectHeader("no key or delta entry among the first 20");
  }

  void ScanFrames(File& file, uint64_t fileSize) override {
    std::vector<uint8_t> table(kTableEntries * 4);
    table.resize(file.ReadAt(0, table.data(), table.size()) / 4 * 4);
    constexpr uint32_t kStopTestInterval = 1024;
    for (size_t i = 0; i + 4 <= table.size(); i += 4) {
      const uint32_t entry = U32LE(&table[i]);
      if (entry == 0) return;  // end of the table
      if (!IsFrameEntry(entry)) {
        if ((i / 4 + 1) % kStopTestInterval == 0 && StopRequested()) return;
        continue;
      }
      const uint64_t header = entry & kOffsetMask;
      uint8_t h[kFrameHeader];
      if (!singlelayout::ReadExact(file, header, h, sizeof h)) return;
      const uint32_t size = U16LE(h);
      if (fileSize - (header + kFrameHeader) < size) return;  // cut off by the end of the file
      if (!AddIndexEntry(header + kFrameHeader, size, 0, (entry >> 28) == kDeltaKind)) return;
    }
  }
};

}  // namespace

std::unique_ptr<FileReader> NewFormat39Reader(int32_t portTag) { return std::make_unique<Format39Reader>(portTag); }

}  // namespace quorbel
