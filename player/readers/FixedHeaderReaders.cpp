// Readers of recordings stored as a plain sequence of frames, each behind a
// fixed-size header that gives the payload size and the frame kind (and in
// some formats a millisecond time). Only the header checks and the reading of
// one frame header differ; the scan is FixedHeaderReader's.
#include "player/readers/FixedHeaderReaders.h"

#include <cstring>

#include "platform/ByteOrder.h"
#include "player/readers/FixedHeaderScan.h"

namespace quorbel {
namespace {

using bytes::U16BE;
using bytes::U16LE;
using bytes::U32BE;
using bytes::U32LE;
using fixedheader::FrameStep;
using fixedheader::ScanCursor;
using platform::File;

constexpr int32_t kCodecMpeg4Xvid = 4;
constexpr int32_t kCodecH264 = 7;

bool ReadExact(File& file, uint64_t offset, uint8_t* buffer, size_t length) {
  return file.ReadAt(offset, buffer, length) == length;
}
bool StartsWith(const uint8_t* p, const char* bytes, size_t n) { return std::memcmp(p, bytes, n) == 0; }
bool MultipleOf(uint32_t value, uint32_t step) { return value % step == 0; }
bool NonZeroMultipleOf16(uint32_t value) { return value != 0 && value % 16 == 0; }

// A frame (or skipped record) whose bytes follow its header directly.
FrameStep Record(FrameStep::Kind kind, uint64_t payloadOffset, uint32_t payloadSize, uint32_t time,
                 uint32_t kindField) {
  FrameStep s;
  s.kind = kind;
  s.frameOffset = payloadOffset;
  s.frameSize = payloadSize;
  s.recordEnd = payloadOffset + payloadSize;
  s.next = s.recordEnd;
  s.time = time;
  s.kindField = kindField;
  return s;
}
FrameStep End() { return FrameStep{}; }

// A block without the packet marker: try again at next.
FrameStep Resync(uint64_t next) {
  FrameStep s;
  s.kind = FrameStep::kResync;
  s.next = next;
  return s;
}

// Kind codes for key and delta; anything else is a record to step over.
FrameStep::Kind Classify(uint32_t field, uint32_t key, uint32_t delta) {
  if (field == key) return FrameStep::kKey;
  if (field == delta) return FrameStep::kDelta;
  return FrameStep::kSkip;
}

// Base for readers whose first header stands at an offset fixed by
// ParseHeader.
class FixedStartReader : public fixedheader::FixedHeaderReader {
 protected:
  FixedStartReader(int32_t portTag, bool ownClock) : FixedHeaderReader(portTag, ownClock) {}
  bool FirstHeader(File&, uint64_t, uint64_t& offset) override {
    offset = firstHeader_;
    return true;
  }
  uint64_t firstHeader_ = 0;
};

// FormatId 1: 12-byte file header (start time, width, height), 16-byte frame
// headers with size, time and kind.
class Format1Reader final : public FixedStartReader {
 public:
  explicit Format1Reader(int32_t portTag) : FixedStartReader(portTag, true) {}

 protected:
  bool ParseHeader(File& file) override {
    uint8_t h[28];
    if (!ReadExact(file, 0, h, sizeof h)) return false;
    const uint32_t startTime = U32LE(h + 4);
    const uint32_t firstFrameTime = U32LE(h + 12 + 8);
    if (firstFrameTime != startTime || firstFrameTime == 0) return false;
    if (!NonZeroMultipleOf16(U16LE(h + 8)) || !NonZeroMultipleOf16(U16LE(h + 10))) return false;
    codecKind_ = kCodecMpeg4Xvid;
    width_ = U16LE(h + 8);
    height_ = U16LE(h + 10);
    firstHeader_ = 12;
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, 16);
    if (!h) return End();
    const uint32_t kind = U32LE(h + 12);
    return Record(kind == 0x00010000 ? FrameStep::kKey : FrameStep::kDelta, pos + 16, U32LE(h), U32LE(h + 8), kind);
  }
};

// FormatId 3: 24-byte big-endian frame headers beginning "NDPT", no file
// header.
class Format3Reader final : public FixedStartReader {
 public:
  explicit Format3Reader(int32_t portTag) : FixedStartReader(portTag, true) {}

 protected:
  bool ParseHeader(File& file) override {
    uint8_t h[24];
    if (!ReadExact(file, 0, h, sizeof h) || !StartsWith(h, "NDPT", 4)) return false;
    if (!MultipleOf(U16BE(h + 12), 16) || !MultipleOf(U16BE(h + 14), 16)) return false;
    codecKind_ = kCodecMpeg4Xvid;
    width_ = U16BE(h + 12);
    height_ = U16BE(h + 14);
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, 24);
    if (!h || !StartsWith(h, "NDPT", 4)) return End();
    return Record(h[7] == 0 ? FrameStep::kKey : FrameStep::kDelta, pos + 24, U32BE(h + 8), U32BE(h + 20), h[7]);
  }
};

// FormatId 4: "RT4" file header naming the first frame; 8-byte frame headers
// whose length includes the header. No clock.
class Format4Reader final : public FixedStartReader {
 public:
  explicit Format4Reader(int32_t portTag) : FixedStartReader(portTag, false) {}

 protected:
  bool ParseHeader(File& file) override {
    uint8_t h[32];
    if (!ReadExact(file, 0, h, sizeof h) || !StartsWith(h, "RT4\0", 4)) return false;
    const uint32_t first = U32LE(h + 28);
    uint8_t frame[8];
    if (!ReadExact(file, first, frame, sizeof frame) || frame[3] != 0) return false;  // must open on a key frame
    codecKind_ = kCodecMpeg4Xvid;
    width_ = height_ = 0;
    firstHeader_ = first;
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, 8);
    if (!h) return End();
    const uint32_t length = U32LE(h + 4);
    if (length < 8) return End();
    return Record(Classify(h[3], 0, 1), pos + 8, length - 8, 0, h[3]);
  }
};

// FormatId 5: magic 0xCAD3B6A6 in the file header and in every 36-byte frame
// header; the picture size comes from the first frame header.
class Format5Reader final : public FixedStartReader {
 public:
  explicit Format5Reader(int32_t portTag) : FixedStartReader(portTag, true) {}

 protected:
  static constexpr uint32_t kMagic = 0xCAD3B6A6;
  bool ParseHeader(File& file) override {
    uint8_t h[24 + 36];
    if (!ReadExact(file, 0, h, sizeof h) || U32LE(h) != kMagic) return false;
    if (!MultipleOf(U16LE(h + 16), 8) || !MultipleOf(U16LE(h + 18), 8)) return false;
    const uint8_t* frame = h + 24;
    if (U32LE(frame) != kMagic) return false;
    codecKind_ = kCodecMpeg4Xvid;
    width_ = U16LE(frame + 22);
    height_ = U16LE(frame + 24);
    firstHeader_ = 24;
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, 36);
    if (!h || U32LE(h) != kMagic) return End();
    const uint16_t kind = U16LE(h + 4);
    return Record(Classify(kind, 0, 1), pos + 36, U32LE(h + 8), U32LE(h + 12), kind);
  }
};

// FormatId 6: "HZQZ"; 20-byte frame headers repeating it, and 24-byte marker
// records of kind 3 without payload.
class Format6Reader final : public FixedStartReader {
 public:
  explicit Format6Reader(int32_t portTag) : FixedStartReader(portTag, true) {}

 protected:
  bool ParseHeader(File& file) override {
    uint8_t h[24 + 20];
    if (!ReadExact(file, 0, h, sizeof h) || !StartsWith(h, "HZQZ", 4)) return false;
    if (!MultipleOf(U16LE(h + 16), 8) || !MultipleOf(U16LE(h + 18), 8)) return false;
    if (U32LE(h + 24) != U32LE(h)) return false;
    codecKind_ = kCodecMpeg4Xvid;
    width_ = U16LE(h + 16);
    height_ = U16LE(h + 18);
    firstHeader_ = 24;
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, 20);
    if (!h || !StartsWith(h, "HZQZ", 4)) return End();
    const uint16_t kind = U16LE(h + 4);
    if (kind == 3) return Record(FrameStep::kSkip, pos + 20, 4, 0, kind);  // marker record, 24 bytes in all
    return Record(Classify(kind, 0, 1), pos + 20, U32LE(h + 8), U32LE(h + 12), kind);
  }
};

// FormatId 7: "BVT2" file header, 20-byte packet headers of several streams;
// stream 0 is video, its key frames begin with an MPEG-4 object start code.
// Blocks without the packet marker are passed over 20 bytes at a time.
class Format7Reader final : public FixedStartReader {
 public:
  explicit Format7Reader(int32_t portTag) : FixedStartReader(portTag, false) {}

 protected:
  static constexpr uint32_t kPacketMarker = 0x09D709D7;
  bool ParseHeader(File& file) override {
    uint8_t h[20];
    if (!ReadExact(file, 0, h, 16) || !StartsWith(h, "BVT2", 4) || !StartsWith(h + 12, "E1.0", 4)) return false;
    uint64_t pos = 16;
    for (int tries = 0; tries < 20; ++tries) {
      if (!ReadExact(file, pos, h, 20)) continue;  // a short read uses up one try
      if (U32LE(h) != kPacketMarker) return false;
      if (U16LE(h + 6) == 0) {
        codecKind_ = kCodecMpeg4Xvid;
        width_ = U16LE(h + 16);
        height_ = U16LE(h + 18);
        firstHeader_ = 16;
        return true;
      }
      pos += 20 + uint64_t(U32LE(h + 8));
    }
    return false;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, 20);
    if (!h) return End();
    if (U32LE(h) != kPacketMarker) return Resync(pos + 20);
    const uint16_t stream = U16LE(h + 6);
    FrameStep s = Record(stream == 0 ? FrameStep::kDelta : FrameStep::kSkip, pos + 20, U32LE(h + 8), 0, stream);
    if (stream == 0 && s.frameSize >= 4 && s.recordEnd <= cursor.FileSize()) {
      const uint8_t* start = cursor.Peek(s.frameOffset, 4);
      static const uint8_t kObjectStart[4] = {0, 0, 1, 0};
      if (start && std::memcmp(start, kObjectStart, 4) == 0) s.kind = FrameStep::kKey;
    }
    return s;
  }
};

// FormatId 11: 19-byte file header 00 00 01 C6; 18-byte frame headers with
// fields at odd offsets.
class Format11Reader final : public FixedStartReader {
 public:
  explicit Format11Reader(int32_t portTag) : FixedStartReader(portTag, true) {}

 protected:
  bool ParseHeader(File& file) override {
    uint8_t h[19];
    if (!ReadExact(file, 0, h, sizeof h) || !StartsWith(h, "\0\0\1\xC6", 4) || StartsWith(h + 4, "MPG4", 4))
      return false;
    if (!MultipleOf(U16LE(h + 15), 16) || !MultipleOf(U16LE(h + 17), 16)) return false;
    codecKind_ = kCodecMpeg4Xvid;
    width_ = U16LE(h + 15);
    height_ = U16LE(h + 17);
    firstHeader_ = 19;
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, 18);
    if (!h) return End();
    return Record(Classify(h[4], 1, 2), pos + 18, U32LE(h + 14), U32LE(h + 9), h[4]);
  }
};

// FormatId 13: 24-byte frame headers from offset 0 whose 16-bit length
// includes the header; the first carries the marker 0x189 and the size.
class Format13Reader final : public FixedStartReader {
 public:
  explicit Format13Reader(int32_t portTag) : FixedStartReader(portTag, true) {}

 protected:
  bool ParseHeader(File& file) override {
    uint8_t h[24];
    if (!ReadExact(file, 0, h, sizeof h) || U32LE(h) != 0x189) return false;
    if (!NonZeroMultipleOf16(U16LE(h + 16)) || !NonZeroMultipleOf16(U16LE(h + 18))) return false;
    codecKind_ = kCodecMpeg4Xvid;
    width_ = U16LE(h + 16);
    height_ = U16LE(h + 18);
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, 24);
    if (!h) return End();
    const uint16_t length = U16LE(h + 4);
    if (length < 24) return End();
    return Record(Classify(h[7], 1, 3), pos + 24, length - 24u, U32LE(h + 12), h[7]);
  }
};

// FormatId 14: 12-byte file header 00 00 01 C6, 24-byte packet headers
// 00 00 01 C7. No clock.
class Format14Reader final : public FixedStartReader {
 public:
  explicit Format14Reader(int32_t portTag) : FixedStartReader(portTag, false) {}

 protected:
  static bool IsPacket(const uint8_t* h) { return StartsWith(h, "\0\0\1\xC7", 4); }
  bool ParseHeader(File& file) override {
    uint8_t h[24];
    if (!ReadExact(file, 0, h, 12) || !StartsWith(h, "\0\0\1\xC6", 4)) return false;
    // The chain of the first five packets must hold; a recording of fewer
    // packets is accepted when its chain holds up to the end of the file.
    uint64_t pos = 12;
    for (int i = 0; i < 5; ++i) {
      if (!ReadExact(file, pos, h, 24)) {
        if (i == 0) return false;
        break;
      }
      if (!IsPacket(h)) return false;
      pos += 24 + uint64_t(U32LE(h + 19));
    }
    codecKind_ = kCodecMpeg4Xvid;
    width_ = height_ = 0;
    firstHeader_ = 12;
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, 24);
    if (!h || !IsPacket(h)) return End();
    return Record(Classify(h[8], 1, 9), pos + 24, U32LE(h + 19), 0, h[8]);
  }
};

// FormatId 15: optional "HVXI" file header naming the first packet; packets
// 00 00 01 89 with a 16-bit length. In the long variant the first 8 bytes of
// each packet's data extend the header.
class Format15Reader final : public FixedStartReader {
 public:
  explicit Format15Reader(int32_t portTag) : FixedStartReader(portTag, true) {}

 protected:
  static constexpr int32_t kShortVariant = 0x10;
  static constexpr int32_t kLongVariant = 0x20;
  static constexpr int kTestPackets = 50;
  static bool IsPacket(const uint8_t* h) { return StartsWith(h, "\0\0\1\x89", 4); }
  static bool IsVisualStart(const uint8_t* p) {
    return StartsWith(p, "\0\0\1\xB0", 4) || StartsWith(p, "\0\0\1\xB6", 4);
  }
  static bool IsGroupStart(const uint8_t* p) { return StartsWith(p, "\0\0\1\xB3", 4); }

  bool ParseHeader(File& file) override {
    uint8_t h[16];
    uint8_t next[4];
    if (!ReadExact(file, 0, h, 8)) return false;
    const uint64_t first = StartsWith(h, "HVXI", 4) ? U32LE(h + 4) : 0;
    int32_t variant = 0;
    uint64_t pos = first;
    for (int i = 0; i < kTestPackets && !variant; ++i) {
      if (!ReadExact(file, pos, h, 16) || !IsPacket(h) || !ReadExact(file, pos + 16, next, 4)) break;
      if (IsVisualStart(next)) variant = kShortVariant;
      if (IsGroupStart(next)) break;
      pos += 16 + uint64_t(U16LE(h + 4));
    }
    pos = first;
    for (int i = 0; i < kTestPackets && !variant; ++i) {
      if (!ReadExact(file, pos, h, 16) || !IsPacket(h) || !ReadExact(file, pos + 24, next, 4)) return false;
      if (IsVisualStart(next)) variant = kLongVariant;
      if (IsGroupStart(next)) return false;
      pos += 16 + uint64_t(U16LE(h + 4));
    }
    if (!variant) return false;
    codecKind_ = kCodecMpeg4Xvid;
    width_ = height_ = 0;
    variant_ = variant;
    firstHeader_ = first;
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, 16);
    if (!h || !IsPacket(h)) return End();
    const uint16_t length = U16LE(h + 4);
    FrameStep s = Record(Classify(h[7], 1, 3), pos + 16, length, U32LE(h + 12), h[7]);
    if (variant_ == kLongVariant) {
      if (length < 8) return End();
      s.frameOffset += 8;
      s.frameSize -= 8;
    }
    return s;
  }
};

// FormatId 16: optional "MP4" file header naming the first packet (416 when
// it names none); 16-byte packets 0x55AAAA55 with big-endian sizes. The scan
// looks for the next marker 4 bytes at a time when a header lacks it.
class Format16Reader final : public FixedStartReader {
 public:
  explicit Format16Reader(int32_t portTag) : FixedStartReader(portTag, false) {}

 protected:
  static constexpr uint32_t kPacketMarker = 0x55AAAA55;
  bool ParseHeader(File& file) override {
    uint8_t h[16];
    if (!ReadExact(file, 0, h, 10)) return false;
    if (U32LE(h) != 0 && !StartsWith(h, "MP4\0", 4)) return false;
    const uint32_t first = U32BE(h + 6) ? U32BE(h + 6) : 416;
    if (!ReadExact(file, first, h, 16) || U32LE(h) != kPacketMarker) return false;
    codecKind_ = kCodecMpeg4Xvid;
    width_ = 704;  // the layout carries no picture size
    height_ = 288;
    firstHeader_ = first;
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, 16);
    if (!h) return End();
    if (U32LE(h) != kPacketMarker) return Resync(pos + 4);
    return Record(Classify(h[13], 0, 1), pos + 16, U16BE(h + 14), 0, h[13]);
  }
};

// FormatId 18: "mpxh" with a 64 KiB file header; frames with 20-byte headers
// found by their "nwjkNWJK" start.
class Format18Reader final : public fixedheader::FixedHeaderReader {
 public:
  explicit Format18Reader(int32_t portTag) : FixedHeaderReader(portTag, false) {}

 protected:
  static constexpr uint64_t kFrameArea = 0x10000;
  static constexpr size_t kSearchLength = 0x20000;

  bool ParseHeader(File& file) override {
    uint8_t h[8];
    if (!ReadExact(file, 0, h, 8) || !StartsWith(h, "mpxh", 4) || U32LE(h + 4) != 0x12345678) return false;
    if (!ReadExact(file, kFrameArea - 4, h, 4) || U32LE(h) != 0xAA550000) return false;
    codecKind_ = kCodecMpeg4Xvid;
    width_ = height_ = 0;
    return true;
  }
  bool FirstHeader(File& file, uint64_t fileSize, uint64_t& offset) override {
    if (fileSize <= kFrameArea) return false;
    const size_t length = fileSize > 0x2FFFF ? kSearchLength : size_t(fileSize - kFrameArea);
    std::vector<uint8_t> area(length);
    const size_t got = file.ReadAt(kFrameArea, area.data(), length);
    size_t p = 0;
    size_t lastSearched = 0;
    for (; p + 8 <= got; p += 4) {
      lastSearched = p;
      if (std::memcmp(area.data() + p, "nwjkNWJK", 8) == 0) break;
    }
    offset = kFrameArea + (p + 8 <= got ? p : lastSearched);
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, 20);
    if (!h) return End();
    return Record(Classify(h[12], 'P', 'a'), pos + 20, U32LE(h + 8), 0, h[12]);
  }
  void OnSkipped(const FrameStep& step) override {
    fixedheader::DebugText("未知帧 %X 在 %llX\n", step.kindField, static_cast<unsigned long long>(step.next));
  }
};

// FormatId 19: "F0HG" with a 128-byte file header; H.264 packets with a
// 16-byte header, video payload and trailing extra data.
class Format19Reader final : public FixedStartReader {
 public:
  explicit Format19Reader(int32_t portTag) : FixedStartReader(portTag, true) {}

 protected:
  static constexpr uint32_t kPacketMarker = 0x12346587;
  // Larger values are damage, not pictures; the decoder is never asked for them.
  static constexpr uint32_t kMaxPictureSide = 16384;
  bool ParseHeader(File& file) override {
    uint8_t h[128];
    if (!ReadExact(file, 0, h, sizeof h) || !StartsWith(h, "F0HG", 4)) return false;
    const uint32_t first = U32LE(h + 16);
    const uint32_t width = U32LE(h + 80);
    const uint32_t height = U32LE(h + 84);
    if (width > kMaxPictureSide || height > kMaxPictureSide) return false;
    uint8_t packet[4];
    if (!ReadExact(file, first, packet, 4) || U32LE(packet) != kPacketMarker) return false;
    codecKind_ = kCodecH264;
    width_ = int32_t(width);
    height_ = int32_t(height);
    firstHeader_ = first;
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, 16);
    if (!h || U32LE(h) != kPacketMarker) return End();
    const uint16_t kind = U16LE(h + 14);
    FrameStep s = Record(Classify(kind, 0x0101, 0), pos + 16, U32LE(h + 4), U32LE(h + 8), kind);
    s.next += U16LE(h + 12);  // trailing extra data
    return s;
  }
};

}  // namespace

std::unique_ptr<FileReader> NewFixedHeaderReader(int32_t formatId, int32_t portTag) {
  switch (formatId) {
    case 1: return std::make_unique<Format1Reader>(portTag);
    case 3: return std::make_unique<Format3Reader>(portTag);
    case 4: return std::make_unique<Format4Reader>(portTag);
    case 5: return std::make_unique<Format5Reader>(portTag);
    case 6: return std::make_unique<Format6Reader>(portTag);
    case 7: return std::make_unique<Format7Reader>(portTag);
    case 11: return std::make_unique<Format11Reader>(portTag);
    case 13: return std::make_unique<Format13Reader>(portTag);
    case 14: return std::make_unique<Format14Reader>(portTag);
    case 15: return std::make_unique<Format15Reader>(portTag);
    case 16: return std::make_unique<Format16Reader>(portTag);
    case 18: return std::make_unique<Format18Reader>(portTag);
    case 19: return std::make_unique<Format19Reader>(portTag);
    default: return nullptr;
  }
}

}  // namespace quorbel
