// The layouts that carry a recording date per frame: per FormatId the probe,
// the reader, and the checks the two share. Every reader reads one record
// header at a time (frame, or a record to step over) and says which date the
// frame was recorded at; the scan that applies the index rule and keeps the
// dates in step with the index is DatedReader's.
#include "player/readers/DatedFormats.h"

#include <algorithm>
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
using fixedheader::FrameStep;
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

// A record whose frame bytes are frameSize bytes at frameOffset and which
// ends at next; records of other kinds are stepped over. The scan refuses
// records that run past the end of the file, and frames without bytes.
FrameStep Record(FrameStep::Kind kind, uint64_t pos, uint64_t frameOffset, uint64_t frameSize, uint64_t next) {
  FrameStep s;
  s.kind = kind;
  s.recordEnd = frameOffset + frameSize;
  s.next = next;
  const bool frame = s.kind != FrameStep::kSkip;
  s.frameOffset = frame ? frameOffset : pos;
  s.frameSize = uint32_t(std::min<uint64_t>(frame ? frameSize : next - pos, UINT32_MAX));
  return s;
}

// Recording seconds as the clock the scan checks headers against.
uint64_t SecondsClock(int64_t seconds) { return uint64_t(seconds) * 1000; }

// Base of the family: the shared header-chain scan from the first record,
// the index rule, and a date for every indexed frame. The recording time of
// each header (or the record's millisecond clock) is the clock the scan
// checks every header against, so that a damaged record is searched past
// rather than read on from.
class DatedReader : public fixedheader::FixedHeaderReader {
 protected:
  // ownClock: the records carry a recording time.
  DatedReader(int32_t portTag, bool ownClock) : FixedHeaderReader(portTag, ownClock, 1, true) {}

  // Where the first record stands (set by ParseHeader).
  uint64_t firstRecord_ = 0;
  // Non-zero: the format's own clock of this many milliseconds per indexed
  // frame instead of the shared 40 ms one.
  uint32_t clockStepMs_ = 0;
  // The checked clock is the record's millisecond time, indexed as it is.
  bool indexTheClock_ = false;

  // The format's probe, run again on the player's handle, naming the failed
  // check when it refuses.
  bool PassesProbe(File& file, bool (*probe)(ProbeSource&)) {
    FileProbeSource source(file);
    return probe(source) || RejectHeader(LastRejection());
  }

  bool FirstHeader(File&, uint64_t, uint64_t& offset) final {
    keySeen_ = false;
    indexed_ = 0;
    offset = firstRecord_;
    return true;
  }

  // The date of a frame about to be indexed. Layouts whose clock is the
  // recording time break it down only here, not for every header the search
  // after damage looks at.
  virtual FrameDateTime DateOf(const FrameStep& step) const { return step.date; }

  bool IndexFrame(const FrameStep& step) final {
    const bool isDelta = step.kind == FrameStep::kDelta;
    SetPendingDateTime(DateOf(step));
    if (clockStepMs_ != 0) {
      keySeen_ = keySeen_ || !isDelta;
      const bool go = AddOwnClockEntry(step.frameOffset, step.frameSize, clockStepMs_ * indexed_, isDelta);
      indexed_ += keySeen_ ? 1 : 0;
      return go;
    }
    return AddIndexEntry(step.frameOffset, step.frameSize, indexTheClock_ ? uint32_t(step.time) : 0, isDelta);
  }

 private:
  bool keySeen_ = false;
  uint32_t indexed_ = 0;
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
  explicit Format10Reader(int32_t portTag) : DatedReader(portTag, true) {}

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
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const size_t headerSize = variant_ == kH264 ? 24 : 16;
    const uint8_t* h = cursor.Peek(pos, headerSize);
    if (!h) return FrameStep{};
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
    FrameStep s = Record(FrameStep::Classify(kind, 0, 1), pos, payload, size, payload + size);
    s.time = SecondsClock(seconds);
    s.clocked = true;  // every record carries the recording time
    return s;
  }
  FrameDateTime DateOf(const FrameStep& step) const override {
    return LocalDate(int64_t(step.time / 1000) + kEpochOffset);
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
  explicit Format12Reader(int32_t portTag) : DatedReader(portTag, true) {}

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
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, kHeaderSize);
    if (!h) return FrameStep{};
    const uint32_t length = U32LE(h + 8);
    // Shorter than the rest of the header: damage, and the next header would
    // lie behind this one.
    if (length < kHeaderSize - kLengthBase) return FrameStep::Bad();
    FrameStep s = Record(FrameStep::Classify(h[27], 1, 3), pos, pos + kHeaderSize, length - (kHeaderSize - kLengthBase),
                         pos + kLengthBase + uint64_t(length));
    s.time = SecondsClock(U32LE(h + 16));
    return s;
  }
  FrameDateTime DateOf(const FrameStep& step) const override { return LocalDate(int64_t(step.time / 1000)); }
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
  explicit Format30Reader(int32_t portTag) : DatedReader(portTag, true) { clockStepMs_ = 80; }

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
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, kFormat30Header);
    if (!h) return FrameStep{};
    const uint64_t payload = pos + kFormat30Header;
    const uint16_t size = U16LE(h + 4);
    const FrameStep::Kind kind = IsFormat30Video(h[6]) ? FrameStep::Classify(h[6], 0, 0x20) : FrameStep::kSkip;
    FrameStep s = Record(kind, pos, payload, size, payload + size);
    s.time = SecondsClock(U32LE(h + 12));
    s.clocked = true;  // every packet carries the recording time
    return s;
  }
  FrameDateTime DateOf(const FrameStep& step) const override { return UtcDate(int64_t(step.time / 1000)); }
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
  explicit Format40Reader(int32_t portTag) : DatedReader(portTag, false) {}

 protected:
  static constexpr uint32_t kTrailerSize = 32;

  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat40)) return false;
    codecKind_ = kCodecMjpeg;
    width_ = height_ = 0;
    firstRecord_ = kFormat40FirstChunk;
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, 8);
    if (!h) return FrameStep{};
    // Chunk ids are four printable characters; anything else is damage.
    if (!std::all_of(h, h + 4, [](uint8_t c) { return c >= 0x20 && c < 0x7F; })) return FrameStep::Bad();
    const uint32_t size = U32LE(h + 4);
    const bool picture = BytesAre(h, "00db"sv);
    const uint64_t data = pos + 8, dataEnd = data + size;
    // The whole chunk data goes to the decoder, which stops at the end of
    // the picture. A picture chunk too short for its trailer is stepped over.
    const FrameStep::Kind kind = picture && size >= kTrailerSize ? FrameStep::kKey : FrameStep::kSkip;
    FrameStep s = Record(kind, pos, data, size, dataEnd + (size & 1));  // then the pad byte
    if (s.kind == FrameStep::kKey && dataEnd <= cursor.FileSize()) {
      const uint8_t* t = cursor.Peek(dataEnd - kTrailerSize, kTrailerSize);
      if (t) s.date = FrameDateTime{uint16_t(1900 + t[8]), t[9], t[10], t[11], t[12], t[13], 0};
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
  explicit Format56Reader(int32_t portTag) : DatedReader(portTag, true) { indexTheClock_ = true; }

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
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, kFormat56ChunkHeader);
    if (!h) return FrameStep{};
    const uint32_t marker = U32LE(h);
    const uint32_t length = U32LE(h + 8);
    const uint32_t time = U32LE(h + 16);
    if (marker == kFormat56PlainChunk) {
      const uint64_t next = pos + kFormat56ChunkHeader + uint64_t(length);
      return Record(FrameStep::kSkip, pos, next, 0, next);
    }
    // A video chunk must reach past its second header to hold a frame.
    if (marker != kFormat56VideoChunk || length < kNalHeader + 1 - 35) return FrameStep::Bad();
    const uint8_t* c = cursor.Peek(pos, kNalHeader + 1);
    if (!c) return FrameStep{};
    // A picture of another kind (an IDR slice without parameter sets before
    // it) is no damage but cannot be indexed: the index ends there.
    const uint8_t nalType = c[kNalHeader] & 0x1F;
    if (nalType != kSequenceParameterSet && nalType != kNonIdrSlice) return FrameStep{};
    FrameStep s = Record(nalType == kSequenceParameterSet ? FrameStep::kKey : FrameStep::kDelta, pos,
                         pos + kFrameStart, length - 20, pos + 35 + uint64_t(length));
    s.time = time;
    s.date = UtcDate(U32LE(c + kFormat56ChunkHeader + 17));
    return s;
  }
};

}  // namespace

std::unique_ptr<FileReader> NewFormat56Reader(int32_t portTag) { return Make<Format56Reader>(portTag); }

}  // namespace quorbel
