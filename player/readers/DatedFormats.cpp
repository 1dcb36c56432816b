// The layouts that carry a recording date per frame: per FormatId the probe,
// the reader, and the checks the two share. Every reader reads one record
// header at a time (frame, or a record to step over) and says which date the
// frame was recorded at; the scan that applies the index rule and keeps the
// dates in step with the index is DatedReader's.
#include "player/readers/DatedFormats.h"

#include <ctime>

#include "platform/ByteOrder.h"
#include "player/readers/CodecKind.h"
#include "player/readers/FixedHeaderScan.h"
#include "player/readers/ProbeReading.h"

namespace quorbel {

using namespace std::literals;
using namespace probe;
using bytes::U16BE;
using bytes::U16LE;
using bytes::U32BE;
using bytes::U32LE;
using fixedheader::ScanCursor;
using platform::File;

namespace {

// Seconds since 1970 broken down in the process's time zone or in UTC, as
// the recorder's format says its clock counts.
FrameDateTime BrokenDown(int64_t seconds, bool localTime) {
  const std::time_t t = std::time_t(seconds);
  std::tm tm{};
  if (!(localTime ? localtime_r(&t, &tm) : gmtime_r(&t, &tm))) return {};
  return FrameDateTime{uint16_t(tm.tm_year + 1900), uint8_t(tm.tm_mon + 1), uint8_t(tm.tm_mday),
                       uint8_t(tm.tm_hour),         uint8_t(tm.tm_min),     uint8_t(tm.tm_sec), 0};
}
FrameDateTime LocalDate(int64_t seconds) { return BrokenDown(seconds, true); }
FrameDateTime UtcDate(int64_t seconds) { return BrokenDown(seconds, false); }

// What one record header says.
struct DatedStep {
  // kEnd: the scan stops here (no whole header or record left, or a header
  // the layout cannot go on from).
  enum Kind { kKey, kDelta, kSkip, kEnd };
  Kind kind = kEnd;
  uint64_t frameOffset = 0;
  uint32_t frameSize = 0;
  uint64_t next = 0;  // offset of the next header
  uint32_t time = 0;  // the record's own millisecond clock, 0 where it has none
  FrameDateTime date;
};

DatedStep End() { return DatedStep{}; }

// A record whose frame bytes are frameSize bytes at frameOffset and which
// ends at next. Past the end of the file it ends the scan; a record ending
// exactly at the end is whole and indexed.
DatedStep Record(DatedStep::Kind kind, uint64_t frameOffset, uint32_t frameSize, uint64_t next, uint64_t fileSize) {
  if (next > fileSize) return End();
  DatedStep s;
  s.kind = kind;
  s.frameOffset = frameOffset;
  s.frameSize = frameSize;
  s.next = next;
  return s;
}

DatedStep::Kind Classify(uint32_t field, uint32_t key, uint32_t delta) {
  if (field == key) return DatedStep::kKey;
  if (field == delta) return DatedStep::kDelta;
  return DatedStep::kSkip;
}

// Base of the family: the scan from the first record, the index rule, and a
// date for every indexed frame.
class DatedReader : public FileReader {
 protected:
  explicit DatedReader(int32_t portTag) : FileReader(portTag) {}

  // Where the first record stands (set by ParseHeader).
  uint64_t firstRecord_ = 0;
  // Non-zero: the format's own clock of this many milliseconds per indexed
  // frame instead of the shared 40 ms one.
  uint32_t clockStepMs_ = 0;

  virtual DatedStep ReadStep(ScanCursor& cursor, uint64_t pos) = 0;

  // The format's probe, run again on the player's handle, naming the failed
  // check when it refuses.
  bool PassesProbe(File& file, bool (*probe)(ProbeSource&)) {
    FileProbeSource source(file);
    return probe(source) || RejectHeader(LastRejection());
  }

  void ScanFrames(File& file, uint64_t fileSize) final {
    ScanCursor cursor(file, fileSize);
    // Records that add no entry still let a stop request through now and then.
    constexpr uint32_t kStopTestInterval = 1024;
    uint32_t quietSteps = 0;
    bool keySeen = false;
    uint32_t indexed = 0;
    uint64_t pos = firstRecord_;
    while (pos < fileSize) {
      const DatedStep step = ReadStep(cursor, pos);
      if (step.kind == DatedStep::kEnd || step.next <= pos) return;
      if (step.kind == DatedStep::kSkip) {
        if (++quietSteps % kStopTestInterval == 0 && StopRequested()) return;
      } else {
        const bool isDelta = step.kind == DatedStep::kDelta;
        SetPendingDateTime(step.date);
        bool go;
        if (clockStepMs_ != 0) {
          keySeen = keySeen || !isDelta;
          go = AddOwnClockEntry(step.frameOffset, step.frameSize, clockStepMs_ * indexed, isDelta);
          indexed += keySeen ? 1 : 0;
        } else {
          go = AddIndexEntry(step.frameOffset, step.frameSize, step.time, isDelta);
        }
        if (!go) return;
      }
      pos = step.next;
    }
  }
};

template <typename Reader>
std::unique_ptr<FileReader> Make(int32_t portTag) {
  return std::make_unique<Reader>(portTag);
}

}  // namespace

// FormatId 10: "DALI" and a subtype, a 256-byte file header, then big-endian
// frame headers whose layout depends on the subtype. Times are seconds since
// 2000-01-01 of the recorder's clock.
bool ProbeFormat10(ProbeSource& s) {
  if (!BytesAre(s, 0, "DALI"sv)) return Rejected("no \"DALI\" at 0");
  if (!BytesAre(s, 4, "MP4\0"sv) && !BytesAre(s, 4, "264D"sv)) return Rejected("subtype is neither \"MP4\" nor \"264D\"");
  return true;
}

namespace {

class Format10Reader final : public DatedReader {
 public:
  explicit Format10Reader(int32_t portTag) : DatedReader(portTag) {}

 protected:
  static constexpr int32_t kMpeg4 = 0x10;  // 16-byte frame headers
  static constexpr int32_t kH264 = 0x20;   // 24-byte frame headers
  // The recorder's epoch, 2000-01-01, as seconds since 1970.
  static constexpr int64_t kEpochOffset = 946656000;

  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat10)) return false;
    FileProbeSource source(file);
    if (BytesAre(source, 4, "264D"sv)) {
      codecKind_ = kCodecH264;
      width_ = 352;
      height_ = 288;
      variant_ = kH264;
    } else {
      codecKind_ = kCodecMpeg4Xvid;
      width_ = height_ = 0;
      variant_ = kMpeg4;
    }
    firstRecord_ = 256;
    return true;
  }
  DatedStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const size_t headerSize = variant_ == kH264 ? 24 : 16;
    const uint8_t* h = cursor.Peek(pos, headerSize);
    if (!h) return End();
    uint32_t kind, seconds, size;
    if (variant_ == kH264) {
      kind = h[14];
      seconds = U32BE(h + 16);
      size = U32BE(h + 20);
    } else {
      seconds = U32BE(h + 8);
      kind = h[13];
      size = U16BE(h + 14);
    }
    const uint64_t payload = pos + headerSize;
    DatedStep s = Record(Classify(kind, 0, 1), payload, size, payload + size, cursor.FileSize());
    s.date = LocalDate(int64_t(seconds) + kEpochOffset);
    return s;
  }
};

}  // namespace

std::unique_ptr<FileReader> NewFormat10Reader(int32_t portTag) { return Make<Format10Reader>(portTag); }

// FormatId 12: "BLUESKY", a 256-byte file header, then 92-byte frame headers
// whose length counts from byte 28 of the header.
bool ProbeFormat12(ProbeSource& s) {
  if (!BytesAre(s, 0, "BLUESKY\0"sv)) return Rejected("no \"BLUESKY\" at 0");
  return true;
}

namespace {

class Format12Reader final : public DatedReader {
 public:
  explicit Format12Reader(int32_t portTag) : DatedReader(portTag) {}

 protected:
  static constexpr uint32_t kHeaderSize = 92;
  static constexpr uint32_t kLengthBase = 28;  // the length counts from this header byte

  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat12)) return false;
    codecKind_ = kCodecMpeg4;
    width_ = 352;
    height_ = 288;
    firstRecord_ = 256;
    return true;
  }
  DatedStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, kHeaderSize);
    if (!h) return End();
    const uint32_t length = U32LE(h + 8);
    // Shorter than the rest of the header: damage, and the next header would
    // lie behind this one.
    if (length < kHeaderSize - kLengthBase) return End();
    DatedStep s = Record(Classify(h[27], 1, 3), pos + kHeaderSize, length - (kHeaderSize - kLengthBase),
                         pos + kLengthBase + length, cursor.FileSize());
    s.date = LocalDate(U32LE(h + 16));
    return s;
  }
};

// FormatId 30: packets behind 96-byte headers from offset 0, no magic. The
// first three video packets (kind 0 or 0x20) must hold MPEG-4 pictures;
// other kinds are stepped over. The walk is bounded so that a chain of tiny
// non-video packets cannot make it read through the whole file.
constexpr size_t kFormat30Header = 96;

bool IsFormat30Video(uint8_t kind) { return kind == 0 || kind == 0x20; }

// The header of the third video packet, or false with the probe's reason.
bool FindThirdFormat30Video(ProbeSource& s, uint8_t (&header)[kFormat30Header]) {
  constexpr int kVideoPackets = 3;
  constexpr int kMaxPackets = 64;
  uint64_t offset = 0;
  int video = 0;
  for (int i = 0; i < kMaxPackets; ++i) {
    if (!s.ReadExact(offset, header, kFormat30Header)) return Rejected("fewer than three video packets");
    if (IsFormat30Video(header[6])) {
      if (!BytesAre(s, offset + kFormat30Header, "\x00\x00\x01\xB6"sv))
        return Rejected("a video packet does not begin with an MPEG-4 picture");
      if (++video == kVideoPackets) return true;
    }
    offset += kFormat30Header + U16LE(header + 4);
  }
  return Rejected("no three video packets among the first 64");
}

}  // namespace

std::unique_ptr<FileReader> NewFormat12Reader(int32_t portTag) { return Make<Format12Reader>(portTag); }

bool ProbeFormat30(ProbeSource& s) {
  uint8_t header[kFormat30Header];
  return FindThirdFormat30Video(s, header);
}

namespace {

// The pictures hold no stream headers: the decoder is opened with the
// picture size of the packet headers and finds the rest in the pictures.
class Format30Reader final : public DatedReader {
 public:
  explicit Format30Reader(int32_t portTag) : DatedReader(portTag) { clockStepMs_ = 80; }

 protected:
  bool ParseHeader(File& file) override {
    FileProbeSource source(file);
    uint8_t h[kFormat30Header];
    if (!FindThirdFormat30Video(source, h)) return RejectHeader(LastRejection());
    const uint16_t width = U16LE(h + 16), height = U16LE(h + 18);
    if (width % 16 || height % 16) return RejectHeader("picture size not a multiple of 16");
    codecKind_ = kCodecMpeg4;
    width_ = width;
    height_ = height;
    firstRecord_ = 0;
    return true;
  }
  DatedStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, kFormat30Header);
    if (!h) return End();
    const uint64_t payload = pos + kFormat30Header;
    const uint16_t size = U16LE(h + 4);
    const DatedStep::Kind kind = IsFormat30Video(h[6]) ? Classify(h[6], 0, 0x20) : DatedStep::kSkip;
    DatedStep s = Record(kind, payload, size, payload + size, cursor.FileSize());
    s.date = UtcDate(U32LE(h + 12));
    return s;
  }
};

}  // namespace

std::unique_ptr<FileReader> NewFormat30Reader(int32_t portTag) { return Make<Format30Reader>(portTag); }

// FormatId 40: RIFF-style chunks from 2048; "00db" chunks hold a JPEG picture
// followed by a 32-byte date trailer, other chunks are stepped over.
constexpr uint64_t kFormat40FirstChunk = 2048;

bool ProbeFormat40(ProbeSource& s) {
  if (!BytesAre(s, kFormat40FirstChunk, "00db"sv)) return Rejected("no \"00db\" chunk at 2048");
  if (!BytesAre(s, kFormat40FirstChunk + 8, "\xFF\xD8\xFF\xDB"sv))
    return Rejected("the first chunk is not a JPEG picture with its quantisation table first");
  return true;
}

namespace {

class Format40Reader final : public DatedReader {
 public:
  explicit Format40Reader(int32_t portTag) : DatedReader(portTag) {}

 protected:
  static constexpr uint32_t kTrailerSize = 32;

  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat40)) return false;
    codecKind_ = kCodecMjpeg;
    width_ = height_ = 0;
    firstRecord_ = kFormat40FirstChunk;
    return true;
  }
  DatedStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, 8);
    if (!h) return End();
    const uint32_t size = U32LE(h + 4);
    const bool picture = BytesAre(h, "00db"sv);
    const uint64_t data = pos + 8, dataEnd = data + size;
    // The whole chunk data goes to the decoder, which stops at the end of
    // the picture. A picture chunk too short for its trailer is stepped over.
    DatedStep::Kind kind = picture && size >= kTrailerSize ? DatedStep::kKey : DatedStep::kSkip;
    DatedStep s = Record(kind, data, size, dataEnd, cursor.FileSize());
    if (s.kind == DatedStep::kEnd) return s;
    s.next += size & 1;  // pad byte
    if (kind == DatedStep::kKey) {
      const uint8_t* t = cursor.Peek(dataEnd - kTrailerSize, kTrailerSize);
      if (!t) return End();
      s.date = FrameDateTime{uint16_t(1900 + t[8]), t[9], t[10], t[11], t[12], t[13], 0};
    }
    return s;
  }
};

}  // namespace

std::unique_ptr<FileReader> NewFormat40Reader(int32_t portTag) { return Make<Format40Reader>(portTag); }

// FormatId 56: chunks marked 0xE00001B3 (stepped over) and 0xE00005BF (an
// H.264 frame behind two 30-byte headers), the first found after FF FF within
// the first 256 bytes.
constexpr uint32_t kFormat56PlainChunk = 0xE00001B3;  // 30 + L bytes
constexpr uint32_t kFormat56VideoChunk = 0xE00005BF;  // 35 + L bytes
constexpr size_t kFormat56ChunkHeader = 30;

namespace {

// The offset of the first chunk, or false with the probe's reason.
bool FindFirstFormat56Chunk(ProbeSource& s, uint64_t& chunk) {
  constexpr size_t kSearch = 256;
  const std::vector<uint8_t> head = Window(s, 0, kSearch);
  for (size_t p = 0; p + 6 <= head.size(); ++p) {
    const uint32_t marker = U32LE(&head[p + 2]);
    if (head[p] == 0xFF && head[p + 1] == 0xFF && (marker == kFormat56PlainChunk || marker == kFormat56VideoChunk)) {
      chunk = p + 2;
      return true;
    }
  }
  return Rejected("no FF FF and a chunk marker within the first 256 bytes");
}

}  // namespace

bool ProbeFormat56(ProbeSource& s) {
  // Then eight chunks in a row that carry a marker.
  constexpr int kChunks = 8;
  uint64_t chunk = 0;
  if (!FindFirstFormat56Chunk(s, chunk)) return false;
  for (int i = 0; i < kChunks; ++i) {
    uint8_t h[kFormat56ChunkHeader];
    if (!s.ReadExact(chunk, h, sizeof(h))) return Rejected("fewer than eight chunks");
    const uint32_t marker = U32LE(h);
    const uint64_t length = U32LE(h + 8);
    if (marker == kFormat56PlainChunk) {
      chunk += 30 + length;
    } else if (marker == kFormat56VideoChunk) {
      chunk += 35 + length;
    } else {
      return Rejected("one of the first eight chunks has no marker");
    }
  }
  return true;
}

namespace {

class Format56Reader final : public DatedReader {
 public:
  explicit Format56Reader(int32_t portTag) : DatedReader(portTag) {}

 protected:
  // The frame starts 55 bytes into its chunk, with a start code and the NAL
  // unit header in the last five bytes of the second header.
  static constexpr uint32_t kFrameStart = 55;
  static constexpr uint32_t kNalHeader = 59;
  static constexpr uint8_t kSequenceParameterSet = 7, kNonIdrSlice = 1;

  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat56)) return false;
    FileProbeSource source(file);
    if (!FindFirstFormat56Chunk(source, firstRecord_)) return RejectHeader(LastRejection());
    codecKind_ = kCodecH264;
    width_ = height_ = 0;
    return true;
  }
  DatedStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, kFormat56ChunkHeader);
    if (!h) return End();
    const uint32_t marker = U32LE(h);
    const uint32_t length = U32LE(h + 8);
    const uint32_t time = U32LE(h + 16);
    if (marker == kFormat56PlainChunk) {
      const uint64_t next = pos + kFormat56ChunkHeader + uint64_t(length);
      return Record(DatedStep::kSkip, next, 0, next, cursor.FileSize());
    }
    // A video chunk must reach past its second header to hold a frame.
    if (marker != kFormat56VideoChunk || length < kNalHeader + 1 - 35) return End();
    const uint8_t* c = cursor.Peek(pos, kNalHeader + 1);
    if (!c) return End();
    const uint8_t nalType = c[kNalHeader] & 0x1F;
    if (nalType != kSequenceParameterSet && nalType != kNonIdrSlice) return End();
    DatedStep s = Record(nalType == kSequenceParameterSet ? DatedStep::kKey : DatedStep::kDelta, pos + kFrameStart,
                         length - 20, pos + 35 + uint64_t(length), cursor.FileSize());
    s.time = time;
    s.date = UtcDate(U32LE(c + kFormat56ChunkHeader + 17));
    return s;
  }
};

}  // namespace

std::unique_ptr<FileReader> NewFormat56Reader(int32_t portTag) { return Make<Format56Reader>(portTag); }

}  // namespace quorbel
