// Single-layout formats whose records follow one another, each behind a
// header that gives its kind and length: FormatIds 23, 28, 31, 46 and 47.
// Per FormatId: the probe, the reader, and the checks the two share; the
// scan is RecordChainReader's.
#include "player/readers/SingleLayoutFormats.h"

#include <cstring>

#include "platform/ByteOrder.h"
#include "player/readers/CodecKind.h"
#include "player/readers/ProbeReading.h"
#include "player/readers/SingleLayoutScan.h"

namespace quorbel {

using namespace std::literals;
using namespace probe;
using bytes::U16LE;
using bytes::U32LE;
using platform::File;
using singlelayout::End;
using singlelayout::KeyOrDelta;
using singlelayout::Record;
using singlelayout::RecordChainReader;
using singlelayout::ScanCursor;
using singlelayout::Skip;

namespace {

template <typename Reader>
std::unique_ptr<FileReader> Make(int32_t portTag) {
  return std::make_unique<Reader>(portTag);
}

}  // namespace

// FormatId 23: a 156-byte archive header, then 17-byte record headers (kind
// at 12, length after the header at 13); the frame is the record's last
// length - 30 bytes.
bool ProbeFormat23(ProbeSource& s) { return BytesAre(s, 0, "Genetec Omnicast Archive v4.10"sv); }

namespace {

class Format23Reader final : public RecordChainReader {
 public:
  explicit Format23Reader(int32_t portTag) : RecordChainReader(portTag, false) {}

 protected:
  static constexpr uint32_t kFileHeader = 156, kRecordHeader = 17, kBeforeFrame = 30;
  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat23)) return false;
    codecKind_ = kCodecMpeg4;
    width_ = 720;
    height_ = 576;
    firstRecord_ = kFileHeader;
    return true;
  }
  Record ReadRecord(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, kRecordHeader);
    if (!h) return End();
    const uint32_t length = U32LE(h + 13);
    if (length < kBeforeFrame) return End();
    const uint64_t next = pos + kRecordHeader + length;
    const uint64_t frame = pos + kRecordHeader + kBeforeFrame;
    switch (h[12]) {
      case 5: return KeyOrDelta(true, frame, length - kBeforeFrame, next);
      case 0:
      case 1: return KeyOrDelta(false, frame, length - kBeforeFrame, next);
      default: return Skip(next);
    }
  }
};

}  // namespace

// FormatId 28: a four-character tag (or a first record at 0), then records
// behind the markers 00 00 01 FC and 00 00 01 FD; the key-frame marker has
// 8 more header bytes. Which marker is the key frame's depends on the tag.
bool ProbeFormat28(ProbeSource& s) {
  uint8_t h[4];
  if (!s.ReadExact(0, h, sizeof(h))) return Rejected("shorter than a tag");
  if (BytesAre(h, "264D"sv) || BytesAre(h, "AVDE"sv) || BytesAre(h, "JUFE"sv) || BytesAre(h, "\x00\x00\x01\xFC"sv) ||
      BytesAre(h, "\x00\x00\x01\xFD"sv))
    return true;
  return Rejected("no \"264D\", \"AVDE\", \"JUFE\" or 00 00 01 FC/FD at 0");
}

namespace {

class Format28Reader final : public RecordChainReader {
 public:
  explicit Format28Reader(int32_t portTag) : RecordChainReader(portTag, false) {}

 protected:
  static constexpr int32_t kKeyIsFC = 0x10, kKeyIsFD = 0x20;
  static constexpr size_t kMarkerSearch = 128 << 10;

  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat28)) return false;
    uint8_t tag[4];
    if (!singlelayout::ReadExact(file, 0, tag, sizeof tag)) return RejectHeader("tag cut off");
    codecKind_ = kCodecH264;
    variant_ = kKeyIsFC;
    if (BytesAre(tag, "264D"sv) || BytesAre(tag, "JUFE"sv)) {
      width_ = 704;
      height_ = 576;
    } else if (BytesAre(tag, "AVDE"sv)) {
      width_ = 352;
      height_ = 288;
      variant_ = kKeyIsFD;
    }
    return true;
  }
  bool FirstRecord(File& file, uint64_t fileSize, uint64_t& offset) override {
    std::vector<uint8_t> w(size_t(std::min<uint64_t>(kMarkerSearch, fileSize)));
    w.resize(file.ReadAt(0, w.data(), w.size()));
    for (size_t p = 0; p + 4 <= w.size(); ++p) {
      if (MarkerAt(&w[p])) {
        offset = p;
        return true;
      }
    }
    return false;
  }
  Record ReadRecord(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* m = cursor.Peek(pos, 4);
    if (!m) return End();
    if (!MarkerAt(m)) return Skip(pos + 4);  // not a record: passed over word by word
    const bool key = m[3] == (variant_ == kKeyIsFD ? 0xFD : 0xFC);
    const uint64_t lengthAt = pos + 4 + (key ? 8 : 0);
    const uint8_t* l = cursor.Peek(lengthAt, 4);
    if (!l) return End();
    const uint64_t payload = lengthAt + 4;
    return KeyOrDelta(key, payload, U32LE(l), payload + U32LE(l));
  }

 private:
  static bool MarkerAt(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1 && (p[3] == 0xFC || p[3] == 0xFD); }
};

}  // namespace

// FormatId 31: a 120-byte "UNIONSOFT" header, an 8-byte record pointing at
// the first packet, then 12-byte packet headers (kind, length, duration).
bool ProbeFormat31(ProbeSource& s) { return BytesAre(s, 0, "UNIONSOFT"sv) || Rejected("no \"UNIONSOFT\" at 0"); }

namespace {

class Format31Reader final : public RecordChainReader {
 public:
  explicit Format31Reader(int32_t portTag) : RecordChainReader(portTag, true) {}

  // Key frames get the object header the decoder needs in place of the
  // recorder's own.
  void FixupFrame(uint8_t* buffer, uint32_t& size, uint32_t, const IndexEntry& entry) override {
    constexpr uint32_t kAt = 10;
    if (entry.framesSinceKey == 0 && size >= kAt + sizeof kFormat31ObjectHeader)
      std::memcpy(buffer + kAt, kFormat31ObjectHeader, sizeof kFormat31ObjectHeader);
  }

 protected:
  // Whole payloads on a 40 ms clock ("XVID" in the header), or payloads
  // behind a vendor prefix timed by the packets' durations.
  static constexpr int32_t kWholePayload = 0x10, kPrefixedPayload = 0x20;
  static constexpr uint32_t kKeyPrefix = 24, kDeltaPrefix = 20, kDefaultStepMs = 40;

  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat31)) return false;
    uint8_t h[128];
    if (!singlelayout::ReadExact(file, 0, h, sizeof h)) return RejectHeader("file header cut off");
    codecKind_ = kCodecMpeg4Xvid;
    variant_ = BytesAre(h + 76, "XVID"sv) ? kWholePayload : kPrefixedPayload;
    width_ = U16LE(h + 80);
    height_ = U16LE(h + 82);
    firstRecord_ = U32LE(h + 124);
    clock_ = 0;
    return true;
  }
  Record ReadRecord(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, 12);
    if (!h) return End();
    const uint32_t kind = U32LE(h), length = U32LE(h + 4), duration = U32LE(h + 8);
    if (length == 0) return End();
    const uint64_t payload = pos + 12, next = payload + length;
    if (kind != 0 && kind != 1) return Skip(next);
    const bool key = kind == 1;
    const uint32_t prefix = variant_ == kWholePayload ? 0 : key ? kKeyPrefix : kDeltaPrefix;
    if (length < prefix) return End();
    const Record r = KeyOrDelta(key, payload + prefix, length - prefix, next, clock_);
    // The clock counts indexed frames only: those before the first key frame
    // are dropped.
    if (key || KeySeen()) clock_ += (variant_ == kPrefixedPayload && duration != 0) ? duration : kDefaultStepMs;
    return r;
  }

 private:
  uint32_t clock_ = 0;
};

}  // namespace

// FormatId 46: a 60-byte "LAUNCHDIGITAL" header, then 28-byte frame headers
// (00 00 01 B3, time, kind, size, trailing bytes); key frames have 60 more
// header bytes.
bool ProbeFormat46(ProbeSource& s) {
  return (BytesAre(s, 0, "LAUNCHDIGITAL\0\0\0"sv) && BytesAre(s, 20, "H264"sv) &&
          BytesAre(s, 60, "\x00\x00\x01\xB3"sv)) ||
         Rejected("no \"LAUNCHDIGITAL\" header with \"H264\" and a first frame header");
}

namespace {

class Format46Reader final : public RecordChainReader {
 public:
  explicit Format46Reader(int32_t portTag) : RecordChainReader(portTag, true) {}

 protected:
  static constexpr uint32_t kFrameHeader = 28, kKeyExtra = 60, kKeyKind = 33, kDeltaKind = 2;
  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat46)) return false;
    uint8_t h[32];
    if (!singlelayout::ReadExact(file, 0, h, sizeof h)) return RejectHeader("file header cut off");
    codecKind_ = kCodecH264;
    width_ = U16LE(h + 28);
    height_ = U16LE(h + 30);
    firstRecord_ = 60;
    return true;
  }
  Record ReadRecord(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, kFrameHeader);
    if (!h || !BytesAre(h, "\x00\x00\x01\xB3"sv)) return End();
    const uint32_t kind = U32LE(h + 12), size = U32LE(h + 20);
    const uint64_t frame = pos + kFrameHeader + (kind == kKeyKind ? kKeyExtra : 0);
    const uint64_t next = frame + size + U16LE(h + 24);
    if (kind != kKeyKind && kind != kDeltaKind) return Skip(next);
    return KeyOrDelta(kind == kKeyKind, frame, size, next, U32LE(h + 4));
  }
};

}  // namespace

// FormatId 47: "LVFF" with a stream record at 1032, frames from 2056 behind
// 16-byte headers (length + 8, time, kind).
bool ProbeFormat47(ProbeSource& s) {
  return (BytesAre(s, 0, "LVFF"sv) && BytesAre(s, 80, "lvf video stream"sv)) ||
         Rejected("no \"LVFF\" with \"lvf video stream\"");
}

namespace {

class Format47Reader final : public RecordChainReader {
 public:
  explicit Format47Reader(int32_t portTag) : RecordChainReader(portTag, true) {}

 protected:
  static constexpr uint64_t kStreamRecord = 1032, kFirstFrame = 2056;
  static constexpr uint32_t kFrameHeader = 16, kEndOfFrames = 0xFFFFFFFF, kKeyKind = 17, kDeltaKind = 33;
  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat47)) return false;
    uint8_t stream[32];
    if (!singlelayout::ReadExact(file, kStreamRecord, stream, sizeof stream))
      return RejectHeader("stream record cut off");
    codecKind_ = kCodecH264;
    width_ = int32_t(U32LE(stream + 12));
    height_ = int32_t(U32LE(stream + 16));
    firstRecord_ = kFirstFrame;
    return true;
  }
  Record ReadRecord(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, kFrameHeader);
    if (!h) return End();
    const uint32_t field = U32LE(h + 4);
    if (field == kEndOfFrames || field < 8) return End();
    const uint64_t frame = pos + kFrameHeader, next = frame + (field - 8);
    if (h[13] != kKeyKind && h[13] != kDeltaKind) return Skip(next);
    return KeyOrDelta(h[13] == kKeyKind, frame, field - 8, next, U32LE(h + 8));
  }
};

}  // namespace

std::unique_ptr<FileReader> NewFormat23Reader(int32_t portTag) { return Make<Format23Reader>(portTag); }
std::unique_ptr<FileReader> NewFormat28Reader(int32_t portTag) { return Make<Format28Reader>(portTag); }
std::unique_ptr<FileReader> NewFormat31Reader(int32_t portTag) { return Make<Format31Reader>(portTag); }
std::unique_ptr<FileReader> NewFormat46Reader(int32_t portTag) { return Make<Format46Reader>(portTag); }
std::unique_ptr<FileReader> NewFormat47Reader(int32_t portTag) { return Make<Format47Reader>(portTag); }

}  // namespace quorbel
