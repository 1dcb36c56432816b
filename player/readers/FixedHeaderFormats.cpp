// The fixed-header family: recordings stored as a plain sequence of frames,
// each behind a fixed-size header that gives the payload size and the frame
// kind (and in some formats a millisecond time). Per FormatId: the probe, the
// reader, and the checks the two share. Only the header checks and the reading
// of one frame header differ; the scan, with its search past damaged headers,
// is FixedHeaderReader's.
#include "player/readers/FixedHeaderFormats.h"

#include <cstring>

#include "platform/ByteOrder.h"
#include "player/readers/CodecKind.h"
#include "player/readers/DebugText.h"
#include "player/readers/FixedHeaderScan.h"
#include "player/readers/ProbeReading.h"

namespace quorbel {

using namespace std::literals;
using namespace probe;
using bytes::U16BE;
using bytes::U16LE;
using bytes::U32BE;
using bytes::U32LE;
using fixedheader::FrameStep;
using fixedheader::ScanCursor;
using platform::File;

namespace {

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
// Fewer bytes left than a header needs.
FrameStep End() { return FrameStep{}; }

bool IsMpeg4StartOfSequenceOrPicture(const uint8_t* p) {
  return p[0] == 0 && p[1] == 0 && p[2] == 1 && (p[3] == 0xB0 || p[3] == 0xB6);
}

// Base of the family's readers: the first header stands at an offset that
// ParseHeader finds, and ParseHeader starts with the format's probe.
class FixedStartReader : public fixedheader::FixedHeaderReader {
 protected:
  FixedStartReader(int32_t portTag, bool ownClock) : FixedHeaderReader(portTag, ownClock) {}
  bool FirstHeader(File&, uint64_t, uint64_t& offset) override {
    offset = firstHeader_;
    return true;
  }
  // The format's probe, run again on the player's handle: a reader accepts
  // what the probe order accepted, and names the failed check when it does
  // not.
  bool PassesProbe(File& file, bool (*probe)(ProbeSource&)) {
    FileProbeSource source(file);
    return probe(source) || RejectHeader(LastRejection());
  }
  uint64_t firstHeader_ = 0;
};

template <typename Reader>
std::unique_ptr<FileReader> Make(int32_t portTag) {
  return std::make_unique<Reader>(portTag);
}

}  // namespace

// FormatId 1: a 12-byte file header (start time, width, height), then frames
// behind 16-byte headers with size, time and kind. No magic: the start time
// repeats as the first frame's time, and the picture size is plausible.
bool ProbeFormat1(ProbeSource& s) {
  uint8_t h[24];
  if (!s.ReadExact(0, h, sizeof(h))) return Rejected("shorter than a file header and a frame header");
  if (U32LE(h) == 0) return Rejected("uint32 at 0 is 0");
  const uint32_t start = U32LE(h + 4);
  if (start == 0) return Rejected("start time is 0");
  if (start != U32LE(h + 20)) return Rejected("first frame's time differs from the start time");
  if (!NonZeroMultipleOf16(U16LE(h + 8)) || !NonZeroMultipleOf16(U16LE(h + 10)))
    return Rejected("width or height not a non-zero multiple of 16");
  return true;
}

namespace {

// Time-stamped frames after a start-time header (FormatId 1).
class Format1Reader final : public FixedStartReader {
 public:
  explicit Format1Reader(int32_t portTag) : FixedStartReader(portTag, true) {}

 protected:
  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat1)) return false;
    uint8_t h[12];
    if (!ReadExact(file, 0, h, sizeof h)) return RejectHeader("file header cut off");
    codecKind_ = kCodecMpeg4Xvid;
    width_ = U16LE(h + 8);
    height_ = U16LE(h + 10);
    firstHeader_ = 12;
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    // No marker: a header is told from other bytes by its size (checked by
    // the scan) and, after damage, by its time.
    const uint8_t* h = cursor.Peek(pos, 16);
    if (!h) return End();
    const uint32_t kind = U32LE(h + 12);
    return Record(kind == 0x00010000 ? FrameStep::kKey : FrameStep::kDelta, pos + 16, U32LE(h), U32LE(h + 8), kind);
  }
};

}  // namespace

std::unique_ptr<FileReader> NewFormat1Reader(int32_t portTag) { return Make<Format1Reader>(portTag); }

// FormatId 3: 24-byte big-endian frame headers beginning "NDPT", no file
// header.
bool ProbeFormat3(ProbeSource& s) {
  uint8_t h[16];
  if (!s.ReadExact(0, h, sizeof(h))) return Rejected("shorter than a frame header");
  if (!BytesAre(h, "NDPT"sv)) return Rejected("no \"NDPT\" at 0");
  if (!MultipleOf(U16BE(h + 12), 16) || !MultipleOf(U16BE(h + 14), 16))
    return Rejected("width or height not a multiple of 16");
  return true;
}

namespace {

// Big-endian "NDPT" frames (FormatId 3).
class Format3Reader final : public FixedStartReader {
 public:
  explicit Format3Reader(int32_t portTag) : FixedStartReader(portTag, true) {}

 protected:
  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat3)) return false;
    uint8_t h[16];
    if (!ReadExact(file, 0, h, sizeof h)) return RejectHeader("frame header cut off");
    codecKind_ = kCodecMpeg4Xvid;
    width_ = U16BE(h + 12);
    height_ = U16BE(h + 14);
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, 24);
    if (!h) return End();
    if (!StartsWith(h, "NDPT", 4)) return FrameStep::Bad();
    return Record(h[7] == 0 ? FrameStep::kKey : FrameStep::kDelta, pos + 24, U32BE(h + 8), U32BE(h + 20), h[7]);
  }
};

}  // namespace

std::unique_ptr<FileReader> NewFormat3Reader(int32_t portTag) { return Make<Format3Reader>(portTag); }

// FormatId 4: an "RT4" file header naming the first frame; 8-byte frame
// headers whose length includes the header. The first frame must be a key
// frame. No clock.
bool ProbeFormat4(ProbeSource& s) {
  if (!BytesAre(s, 0, "RT4\0"sv)) return Rejected("no \"RT4\" at 0");
  uint32_t first;
  if (!U32LEAt(s, 28, first)) return Rejected("file header cut off");
  uint8_t kind;
  if (!U8At(s, uint64_t(first) + 3, kind)) return Rejected("no first frame at the offset in the file header");
  if (kind != 0) return Rejected("first frame is not a key frame");
  return true;
}

namespace {

// "RT4" frames (FormatId 4).
class Format4Reader final : public FixedStartReader {
 public:
  explicit Format4Reader(int32_t portTag) : FixedStartReader(portTag, false) {}

 protected:
  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat4)) return false;
    uint8_t h[4];
    if (!ReadExact(file, 28, h, sizeof h)) return RejectHeader("file header cut off");
    codecKind_ = kCodecMpeg4Xvid;
    width_ = height_ = 0;
    firstHeader_ = U32LE(h);
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, 8);
    if (!h) return End();
    const uint32_t length = U32LE(h + 4);
    if (length < 8) return FrameStep::Bad();
    return Record(FrameStep::Classify(h[3], 0, 1), pos + 8, length - 8, 0, h[3]);
  }
  // The three bytes before the kind byte.
  size_t RepeatedPrefix() const override { return 3; }
};

// Magic at 0, sizes at 16 and 18 multiples of 8, the magic again at 24 (the
// first frame header): FormatIds 5 and 6.
bool MagicSizesMagic(ProbeSource& s) {
  uint8_t h[28];
  if (!s.ReadExact(0, h, sizeof(h))) return Rejected("shorter than the file header and a frame header");
  if (!MultipleOf(U16LE(h + 16), 8) || !MultipleOf(U16LE(h + 18), 8))
    return Rejected("width or height not a multiple of 8");
  if (U32LE(h + 24) != U32LE(h)) return Rejected("first frame header does not repeat the magic");
  return true;
}

}  // namespace

std::unique_ptr<FileReader> NewFormat4Reader(int32_t portTag) { return Make<Format4Reader>(portTag); }

// FormatId 5: magic 0xCAD3B6A6 in the 24-byte file header and in every
// 36-byte frame header; the picture size comes from the first frame header.
constexpr uint32_t kFormat5Magic = 0xCAD3B6A6;

bool ProbeFormat5(ProbeSource& s) {
  if (!U32LEIs(s, 0, kFormat5Magic)) return Rejected("no 0xCAD3B6A6 at 0");
  return MagicSizesMagic(s);
}

namespace {

// 0xCAD3B6A6 frames (FormatId 5).
class Format5Reader final : public FixedStartReader {
 public:
  explicit Format5Reader(int32_t portTag) : FixedStartReader(portTag, true) {}

 protected:
  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat5)) return false;
    uint8_t frame[36];
    if (!ReadExact(file, 24, frame, sizeof frame)) return RejectHeader("first frame header cut off");
    codecKind_ = kCodecMpeg4Xvid;
    width_ = U16LE(frame + 22);
    height_ = U16LE(frame + 24);
    firstHeader_ = 24;
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, 36);
    if (!h) return End();
    if (U32LE(h) != kFormat5Magic) return FrameStep::Bad();
    const uint16_t kind = U16LE(h + 4);
    return Record(FrameStep::Classify(kind, 0, 1), pos + 36, U32LE(h + 8), U32LE(h + 12), kind);
  }
};

}  // namespace

std::unique_ptr<FileReader> NewFormat5Reader(int32_t portTag) { return Make<Format5Reader>(portTag); }

// FormatId 6: "HZQZ" file header of 24 bytes; 20-byte frame headers repeating
// it, and 24-byte marker records of kind 3 without payload.
bool ProbeFormat6(ProbeSource& s) {
  if (!BytesAre(s, 0, "HZQZ"sv)) return Rejected("no \"HZQZ\" at 0");
  return MagicSizesMagic(s);
}

namespace {

// "HZQZ" frames with marker records (FormatId 6).
class Format6Reader final : public FixedStartReader {
 public:
  explicit Format6Reader(int32_t portTag) : FixedStartReader(portTag, true) {}

 protected:
  static constexpr uint16_t kMarkerRecord = 3;
  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat6)) return false;
    uint8_t h[20];
    if (!ReadExact(file, 0, h, sizeof h)) return RejectHeader("file header cut off");
    codecKind_ = kCodecMpeg4Xvid;
    width_ = U16LE(h + 16);
    height_ = U16LE(h + 18);
    firstHeader_ = 24;
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, 20);
    if (!h) return End();
    if (!StartsWith(h, "HZQZ", 4)) return FrameStep::Bad();
    const uint16_t kind = U16LE(h + 4);
    if (kind == kMarkerRecord) return Record(FrameStep::kSkip, pos + 20, 4, 0, kind);  // 24 bytes in all
    return Record(FrameStep::Classify(kind, 0, 1), pos + 20, U32LE(h + 8), U32LE(h + 12), kind);
  }
};

}  // namespace

std::unique_ptr<FileReader> NewFormat6Reader(int32_t portTag) { return Make<Format6Reader>(portTag); }

// FormatId 7: "BVT2" file header, 20-byte packet headers of several streams;
// stream 0 is video, its key frames begin with an MPEG-4 object start code.
constexpr uint32_t kFormat7PacketMarker = 0x09D709D7;

bool ProbeFormat7(ProbeSource& s) {
  if (!BytesAre(s, 0, "BVT2"sv)) return Rejected("no \"BVT2\" at 0");
  if (!BytesAre(s, 12, "E1.0"sv)) return Rejected("no \"E1.0\" at 12");
  if (!U32LEIs(s, 16, kFormat7PacketMarker)) return Rejected("first packet has no 0x09D709D7 marker");
  return true;
}

namespace {

// "BVT2" packets of several streams (FormatId 7). Bytes without the packet
// marker are damage; the scan searches for the next marker.
class Format7Reader final : public FixedStartReader {
 public:
  explicit Format7Reader(int32_t portTag) : FixedStartReader(portTag, false) {}

 protected:
  static constexpr int kVideoSearchPackets = 20;
  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat7)) return false;
    // The picture size stands in the first video packet within 20 packets.
    uint8_t h[20];
    uint64_t pos = 16;
    for (int tries = 0; tries < kVideoSearchPackets; ++tries) {
      if (!ReadExact(file, pos, h, 20)) continue;  // a short read uses up one try
      if (U32LE(h) != kFormat7PacketMarker) return RejectHeader("a packet before the first video has no marker");
      if (U16LE(h + 6) == 0) {
        codecKind_ = kCodecMpeg4Xvid;
        width_ = U16LE(h + 16);
        height_ = U16LE(h + 18);
        firstHeader_ = 16;
        return true;
      }
      pos += 20 + uint64_t(U32LE(h + 8));
    }
    return RejectHeader("no video packet among the first 20");
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, 20);
    if (!h) return End();
    if (U32LE(h) != kFormat7PacketMarker) return FrameStep::Bad();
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

}  // namespace

std::unique_ptr<FileReader> NewFormat7Reader(int32_t portTag) { return Make<Format7Reader>(portTag); }

// FormatId 11: a 19-byte file header 00 00 01 C6 (not followed by "MPG4");
// 18-byte frame headers with fields at odd offsets.
bool ProbeFormat11(ProbeSource& s) {
  uint8_t h[18];
  if (!s.ReadExact(0, h, sizeof(h))) return Rejected("file header cut off");
  if (!BytesAre(h, "\x00\x00\x01\xC6"sv)) return Rejected("no 00 00 01 C6 at 0");
  if (BytesAre(h + 4, "MPG4"sv)) return Rejected("\"MPG4\" at 4");
  // The low bytes of width and height: multiples of 16.
  if ((h[15] & 0x0F) != 0 || (h[17] & 0x0F) != 0) return Rejected("width or height not a multiple of 16");
  return true;
}

namespace {

// 00 00 01 C6 header, frame headers with odd-offset fields (FormatId 11).
class Format11Reader final : public FixedStartReader {
 public:
  explicit Format11Reader(int32_t portTag) : FixedStartReader(portTag, true) {}

 protected:
  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat11)) return false;
    uint8_t h[19];
    if (!ReadExact(file, 0, h, sizeof h)) return RejectHeader("file header cut off");
    codecKind_ = kCodecMpeg4Xvid;
    width_ = U16LE(h + 15);
    height_ = U16LE(h + 17);
    firstHeader_ = 19;
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, 18);
    if (!h) return End();
    return Record(FrameStep::Classify(h[4], 1, 2), pos + 18, U32LE(h + 14), U32LE(h + 9), h[4]);
  }
  // The four bytes before the kind byte.
  size_t RepeatedPrefix() const override { return 4; }
};

}  // namespace

std::unique_ptr<FileReader> NewFormat11Reader(int32_t portTag) { return Make<Format11Reader>(portTag); }

// FormatId 13: 24-byte frame headers from offset 0 whose 16-bit length
// includes the header; the first carries the marker 0x189 and the size.
constexpr uint32_t kFormat13Marker = 0x189;

bool ProbeFormat13(ProbeSource& s) {
  uint8_t h[20];
  if (!s.ReadExact(0, h, sizeof(h))) return Rejected("first frame header cut off");
  if (U32LE(h) != kFormat13Marker) return Rejected("no 0x189 at 0");
  if (!NonZeroMultipleOf16(U16LE(h + 16)) || !NonZeroMultipleOf16(U16LE(h + 18)))
    return Rejected("width or height not a non-zero multiple of 16");
  return true;
}

namespace {

// 0x189 frames with 16-bit lengths (FormatId 13).
class Format13Reader final : public FixedStartReader {
 public:
  explicit Format13Reader(int32_t portTag) : FixedStartReader(portTag, true) {}

 protected:
  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat13)) return false;
    uint8_t h[20];
    if (!ReadExact(file, 0, h, sizeof h)) return RejectHeader("first frame header cut off");
    codecKind_ = kCodecMpeg4Xvid;
    width_ = U16LE(h + 16);
    height_ = U16LE(h + 18);
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, 24);
    if (!h) return End();
    const uint16_t length = U16LE(h + 4);
    if (length < 24) return FrameStep::Bad();
    const FrameStep::Kind kind = FrameStep::Classify(h[7], 1, 3);
    // Only the first header must carry the marker; a later one without it
    // is still read as a frame, but a record of another kind without it is
    // damage: a 16-bit length fits almost any bytes.
    if (kind == FrameStep::kSkip && U32LE(h) != kFormat13Marker) return FrameStep::Bad();
    return Record(kind, pos + 24, length - 24u, U32LE(h + 12), h[7]);
  }
  // The marker 0x189 that the first header carries.
  size_t RepeatedPrefix() const override { return 4; }
};

}  // namespace

std::unique_ptr<FileReader> NewFormat13Reader(int32_t portTag) { return Make<Format13Reader>(portTag); }

namespace {

bool IsFormat14Packet(const uint8_t* h) { return StartsWith(h, "\0\0\1\xC7", 4); }

}  // namespace

// FormatId 14: a 12-byte file header 00 00 01 C6, then 24-byte packet headers
// 00 00 01 C7, chained by their payload sizes. The chain of the first five
// packets must hold; a recording of fewer packets qualifies when its chain
// ends exactly at the end of the file.
bool ProbeFormat14(ProbeSource& s) {
  if (!BytesAre(s, 0, "\x00\x00\x01\xC6"sv)) return Rejected("no 00 00 01 C6 at 0");
  constexpr int kChainPackets = 5;
  uint64_t offset = 12;
  for (int i = 0; i < kChainPackets; ++i) {
    if (i > 0 && offset == s.Size()) return true;
    uint8_t h[24];
    if (!s.ReadExact(offset, h, sizeof(h))) return Rejected("the packet chain runs past the end of the file");
    if (!IsFormat14Packet(h)) return Rejected("a packet of the chain does not begin 00 00 01 C7");
    offset += sizeof(h) + uint64_t(U32LE(h + 19));
  }
  return true;
}

namespace {

// 00 00 01 C6 header, 00 00 01 C7 packets (FormatId 14). No clock.
class Format14Reader final : public FixedStartReader {
 public:
  explicit Format14Reader(int32_t portTag) : FixedStartReader(portTag, false) {}

 protected:
  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat14)) return false;
    codecKind_ = kCodecMpeg4Xvid;
    width_ = height_ = 0;
    firstHeader_ = 12;
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, 24);
    if (!h) return End();
    if (!IsFormat14Packet(h)) return FrameStep::Bad();
    return Record(FrameStep::Classify(h[8], 1, 9), pos + 24, U32LE(h + 19), 0, h[8]);
  }
};

}  // namespace

std::unique_ptr<FileReader> NewFormat14Reader(int32_t portTag) { return Make<Format14Reader>(portTag); }

namespace {

// FormatId 15 packets: 00 00 01 89, a 16-bit length at 4; the header is 16
// bytes, followed in the long variant by an 8-byte extension.
constexpr int32_t kFormat15Short = 0x10;
constexpr int32_t kFormat15Long = 0x20;

bool IsFormat15Packet(const uint8_t* h) { return StartsWith(h, "\0\0\1\x89", 4); }

// Where the first packet stands: named by an "HVXI" file header, else 0.
bool Format15FirstPacket(ProbeSource& s, uint64_t& first) {
  first = 0;
  if (!BytesAre(s, 0, "HVXI"sv)) return true;
  uint32_t v;
  if (!U32LEAt(s, 4, v)) return false;
  first = v;
  return true;
}

// The variant whose packets lead to an MPEG-4 sequence or picture start within
// the first 50 packets: the short test first, then the long one. 0: neither.
int32_t Format15Variant(ProbeSource& s, uint64_t first) {
  constexpr int kTestPackets = 50;
  struct Test {
    int32_t variant;
    uint64_t headerBytes;  // bytes before the frame data
  };
  for (const Test t : {Test{kFormat15Short, 16}, Test{kFormat15Long, 24}}) {
    uint64_t offset = first;
    for (int i = 0; i < kTestPackets; ++i) {
      uint8_t h[28];
      if (!s.ReadExact(offset, h, t.headerBytes + 4) || !IsFormat15Packet(h)) break;
      const uint8_t* data = h + t.headerBytes;
      if (IsMpeg4StartOfSequenceOrPicture(data)) return t.variant;
      if (BytesAre(data, "\x00\x00\x01\xB3"sv)) break;  // a group start ends the test
      offset += 16 + uint64_t(U16LE(h + 4));
    }
  }
  return 0;
}

}  // namespace

// FormatId 15: an optional "HVXI" file header naming the first packet, then
// 00 00 01 89 packets of the short or the long variant.
bool ProbeFormat15(ProbeSource& s) {
  uint64_t first;
  if (!Format15FirstPacket(s, first)) return Rejected("\"HVXI\" file header cut off");
  if (Format15Variant(s, first) == 0)
    return Rejected("no MPEG-4 start behind the first 50 packets of either variant");
  return true;
}

namespace {

// "HVXI" or headerless 00 00 01 89 packets (FormatId 15). In the long variant
// the first 8 bytes of each packet's data extend the header.
class Format15Reader final : public FixedStartReader {
 public:
  explicit Format15Reader(int32_t portTag) : FixedStartReader(portTag, true) {}

 protected:
  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat15)) return false;
    FileProbeSource source(file);
    uint64_t first = 0;
    Format15FirstPacket(source, first);
    codecKind_ = kCodecMpeg4Xvid;
    width_ = height_ = 0;
    variant_ = Format15Variant(source, first);
    firstHeader_ = first;
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, 16);
    if (!h) return End();
    if (!IsFormat15Packet(h)) return FrameStep::Bad();
    const uint16_t length = U16LE(h + 4);
    FrameStep s = Record(FrameStep::Classify(h[7], 1, 3), pos + 16, length, U32LE(h + 12), h[7]);
    if (variant_ == kFormat15Long) {
      if (length < 8) return FrameStep::Bad();
      s.frameOffset += 8;
      s.frameSize -= 8;
    }
    return s;
  }
};

}  // namespace

std::unique_ptr<FileReader> NewFormat15Reader(int32_t portTag) { return Make<Format15Reader>(portTag); }

// FormatId 16: an optional "MP4" file header naming the first packet (416
// when it names none); 16-byte packets 0x55AAAA55 with big-endian sizes.
constexpr uint32_t kFormat16PacketMarker = 0x55AAAA55;
constexpr uint32_t kFormat16DefaultFirstPacket = 416;

namespace {

bool Format16FirstPacket(ProbeSource& s, uint64_t& first) {
  uint8_t h[10];
  if (!s.ReadExact(0, h, sizeof(h))) return Rejected("file header cut off");
  if (U32LE(h) != 0 && !BytesAre(h, "MP4\0"sv)) return Rejected("uint32 at 0 is neither 0 nor \"MP4\"");
  first = U32BE(h + 6) ? U32BE(h + 6) : kFormat16DefaultFirstPacket;
  return true;
}

}  // namespace

bool ProbeFormat16(ProbeSource& s) {
  uint64_t first;
  if (!Format16FirstPacket(s, first)) return false;
  if (!U32LEIs(s, first, kFormat16PacketMarker)) return Rejected("no 0x55AAAA55 packet at the first packet offset");
  return true;
}

namespace {

// 0x55AAAA55 packets (FormatId 16). Bytes without the packet marker are
// damage; the scan searches for the next marker.
class Format16Reader final : public FixedStartReader {
 public:
  explicit Format16Reader(int32_t portTag) : FixedStartReader(portTag, false) {}

 protected:
  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat16)) return false;
    FileProbeSource source(file);
    uint64_t first = 0;
    Format16FirstPacket(source, first);
    codecKind_ = kCodecMpeg4Xvid;
    width_ = 704;  // the layout carries no picture size
    height_ = 288;
    firstHeader_ = first;
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, 16);
    if (!h) return End();
    if (U32LE(h) != kFormat16PacketMarker) return FrameStep::Bad();
    return Record(FrameStep::Classify(h[13], 0, 1), pos + 16, U16BE(h + 14), 0, h[13]);
  }
};

}  // namespace

std::unique_ptr<FileReader> NewFormat16Reader(int32_t portTag) { return Make<Format16Reader>(portTag); }

// FormatId 18: "mpxh" with a 64 KiB file header that ends in 0xAA550000;
// frames behind 20-byte headers found by their "nwjkNWJK" start.
bool ProbeFormat18(ProbeSource& s) {
  if (!BytesAre(s, 0, "mpxh"sv)) return Rejected("no \"mpxh\" at 0");
  if (!U32LEIs(s, 4, 0x12345678)) return Rejected("no 0x12345678 at 4");
  if (!U32LEIs(s, 65532, 0xAA550000)) return Rejected("no 0xAA550000 at the end of the 64 KiB file header");
  return true;
}

namespace {

// "mpxh" recordings with frames found by "nwjkNWJK" (FormatId 18).
class Format18Reader final : public FixedStartReader {
 public:
  explicit Format18Reader(int32_t portTag) : FixedStartReader(portTag, false) {}

 protected:
  static constexpr uint64_t kFrameArea = 0x10000;
  static constexpr size_t kSearchLength = 0x20000;

  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat18)) return false;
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
    return Record(FrameStep::Classify(h[12], 'P', 'a'), pos + 20, U32LE(h + 8), 0, h[12]);
  }
  // "nwjkNWJK", where the first frame was found by it.
  size_t RepeatedPrefix() const override { return 8; }
  void OnSkipped(const FrameStep& step) override {
    // The recorder's own words: "unknown frame <kind> at <offset>".
    DebugText("未知帧 %X 在 %llX\n", step.kindField, static_cast<unsigned long long>(step.next));
  }
};

}  // namespace

std::unique_ptr<FileReader> NewFormat18Reader(int32_t portTag) { return Make<Format18Reader>(portTag); }

// FormatId 19: "F0HG" with a 128-byte file header naming the first packet;
// H.264 packets with a 16-byte header 0x12346587, video payload and trailing
// extra data.
constexpr uint32_t kFormat19PacketMarker = 0x12346587;

bool ProbeFormat19(ProbeSource& s) {
  if (!BytesAre(s, 0, "F0HG"sv)) return Rejected("no \"F0HG\" at 0");
  uint32_t first;
  if (!U32LEAt(s, 16, first)) return Rejected("file header cut off");
  if (!U32LEIs(s, first, kFormat19PacketMarker)) return Rejected("no 0x12346587 packet at the first packet offset");
  return true;
}

namespace {

// "F0HG" H.264 packets (FormatId 19).
class Format19Reader final : public FixedStartReader {
 public:
  explicit Format19Reader(int32_t portTag) : FixedStartReader(portTag, true) {}

 protected:
  // Larger values are damage, not pictures; the decoder is never asked for them.
  static constexpr uint32_t kMaxPictureSide = 16384;
  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat19)) return false;
    uint8_t h[128];
    if (!ReadExact(file, 0, h, sizeof h)) return RejectHeader("file header shorter than 128 bytes");
    const uint32_t width = U32LE(h + 80);
    const uint32_t height = U32LE(h + 84);
    if (width > kMaxPictureSide || height > kMaxPictureSide) return RejectHeader("picture size above 16384");
    codecKind_ = kCodecH264;
    width_ = int32_t(width);
    height_ = int32_t(height);
    firstHeader_ = U32LE(h + 16);
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, 16);
    if (!h) return End();
    if (U32LE(h) != kFormat19PacketMarker) return FrameStep::Bad();
    const uint16_t kind = U16LE(h + 14);
    FrameStep s = Record(FrameStep::Classify(kind, 0x0101, 0), pos + 16, U32LE(h + 4), U32LE(h + 8), kind);
    s.next += U16LE(h + 12);  // trailing extra data
    return s;
  }
};

}  // namespace

std::unique_ptr<FileReader> NewFormat19Reader(int32_t portTag) { return Make<Format19Reader>(portTag); }

}  // namespace quorbel
