// Single-layout formats stored as chunks with four-character ids, video and
// sound interleaved: FormatId 34 ("HikDec", pictures split over "00dc"
// chunks, for a maker's decoder) and FormatId 38 (0x12345678 header, H.264
// chunks with a microsecond clock).
#include <algorithm>
#include <cstring>

#include "platform/ByteOrder.h"
#include "player/readers/CodecKind.h"
#include "player/readers/ProbeReading.h"
#include "player/readers/SingleLayoutFormats.h"
#include "player/readers/SingleLayoutScan.h"

namespace quorbel {

using namespace std::literals;
using namespace probe;
using bytes::U16LE;
using bytes::U32LE;
using bytes::U64LE;
using platform::File;
using singlelayout::End;
using singlelayout::KeyOrDelta;
using singlelayout::Record;
using singlelayout::RecordChainReader;
using singlelayout::ScanCursor;
using singlelayout::Skip;

namespace {

constexpr uint32_t kChunkHeader = 12;

}  // namespace

// FormatId 34: a 168-byte header ("HikDec" at 36; counters at 112..124, the
// end of the chunk data at 120), a "00hc" chunk with the "4HKH" picture
// header, then "00db" key frames, "00dc" delta frames (a picture may go on
// in further "00dc" chunks) and "00wb" sound.
bool ProbeFormat34(ProbeSource& s) {
  // The header's counters agree, and the "00hc" chunk at 168 announces a
  // 40-byte "4HKH" header.
  uint8_t h[184];
  if (!s.ReadExact(0, h, sizeof(h))) return Rejected("shorter than the header and the \"00hc\" chunk");
  if (!BytesAre(h + 36, "HikDec"sv)) return Rejected("no \"HikDec\" at 36");
  // 32-bit arithmetic, wrapping as the recorder's own fields do.
  const uint32_t counted = U32LE(h + 112) + U32LE(h + 116);
  const uint32_t span = U32LE(h + 124) - U32LE(h + 120);
  if (counted != span / 8) return Rejected("header counters disagree");
  if (!BytesAre(h + 168, "00hc"sv) || U32LE(h + 172) != 40 || !BytesAre(h + 180, "4HKH"sv))
    return Rejected("no 40-byte \"00hc\" chunk with \"4HKH\" at 168");
  return true;
}

namespace {

class Format34Reader final : public FileReader {
 public:
  explicit Format34Reader(int32_t portTag) : FileReader(portTag) {}

  // A delta picture reaches the decoder as its chunks' data run together;
  // key frames and the empty entries of continuations go as they are.
  void FixupFrame(uint8_t* buffer, uint32_t& size, uint32_t, const IndexEntry& entry) override {
    if (entry.framesSinceKey == 0 || size == 0) return;
    uint32_t in = 0, out = 0;
    while (size - in >= kChunkHeader && std::memcmp(buffer + in, "00dc", 4) == 0) {
      const uint32_t length = std::min(U32LE(buffer + in + 4), size - in - kChunkHeader);
      std::memmove(buffer + out, buffer + in + kChunkHeader, length);
      out += length;
      in += kChunkHeader + length;
    }
    size = out;
  }

 protected:
  static constexpr uint64_t kFirstChunk = 168;
  bool ParseHeader(File& file) override {
    FileProbeSource source(file);
    if (!ProbeFormat34(source)) return RejectHeader(LastRejection());
    uint8_t h[kFirstChunk + kChunkHeader + 40];
    if (!singlelayout::ReadExact(file, 0, h, sizeof h)) return RejectHeader("\"4HKH\" header cut off");
    const uint8_t* picture = h + kFirstChunk + kChunkHeader;
    codecKind_ = kCodecDycHik;
    width_ = U16LE(picture + 28);
    height_ = U16LE(picture + 30);
    dataEnd_ = U32LE(h + 120);
    return true;
  }

  void ScanFrames(File& file, uint64_t fileSize) override {
    ScanCursor cursor(file, fileSize);
    const uint64_t end = std::min<uint64_t>(fileSize, dataEnd_);
    Picture picture;
    constexpr uint32_t kStopTestInterval = 1024;
    uint32_t chunks = 0;
    for (uint64_t pos = kFirstChunk; pos < end && end - pos >= kChunkHeader;) {
      const uint8_t* h = cursor.Peek(pos, kChunkHeader);
      if (!h) return;
      const uint64_t chunkEnd = pos + kChunkHeader + U32LE(h + 4);
      if (chunkEnd > end) break;  // the last chunk is cut off
      const bool video = std::memcmp(h, "00dc", 4) == 0, key = std::memcmp(h, "00db", 4) == 0;
      const bool sound = std::memcmp(h, "00wb", 4) == 0;
      bool startsPicture = key;
      if (video) {
        const uint8_t* first = chunkEnd - pos >= kChunkHeader + 4 ? cursor.Peek(pos + kChunkHeader, 4) : nullptr;
        startsPicture = first && U32LE(first) == 1;
      }
      if (startsPicture || sound) {
        if (!Flush(picture)) return;
        if (startsPicture) picture = Picture{pos, chunkEnd - pos, key, 0, true};
      } else if (video && picture.open) {
        picture.size += chunkEnd - pos;
        ++picture.continuations;
      }
      if (++chunks % kStopTestInterval == 0 && StopRequested()) return;
      pos = chunkEnd;
    }
    Flush(picture);
  }

 private:
  struct Picture {
    uint64_t offset = 0;
    uint64_t size = 0;
    bool key = false;
    uint32_t continuations = 0;
    bool open = false;
  };
  // The picture's entry, then one empty entry at its offset for each chunk
  // that continued it. False: stop scanning.
  bool Flush(Picture& p) {
    if (!p.open) return true;
    p.open = false;
    if (p.size > kMaxFrameSize || !AddIndexEntry(p.offset, uint32_t(p.size), 0, !p.key)) return false;
    for (uint32_t i = 0; i < p.continuations; ++i)
      if (!AddIndexEntry(p.offset, 0, 0, true)) return false;
    return true;
  }

  uint64_t dataEnd_ = 0;
};

}  // namespace

// FormatId 38: a 512-byte header (0x12345678), then chunks: video "0dc"/"1dc"
// ids with a 32-byte header and a microsecond clock, "wb" sound and "9dc"
// chunks with a 16-byte header; data padded to 8 bytes.
bool ProbeFormat38(ProbeSource& s) {
  // After the 512-byte header, within 192 KiB, the first video chunk
  // ("00dc" or "01dc", 4-byte aligned); the chunk after it is video or audio.
  constexpr uint64_t kHeader = 512;
  constexpr size_t kSearch = 192 << 10;
  if (!U32LEIs(s, 0, 0x12345678)) return Rejected("no 0x12345678 at 0");
  const std::vector<uint8_t> w = Window(s, kHeader, kSearch);
  for (size_t p = 0; p + 4 <= w.size(); p += 4) {
    if (!BytesAre(&w[p], "00dc"sv) && !BytesAre(&w[p], "01dc"sv)) continue;
    const uint64_t chunk = kHeader + p;
    uint8_t h[12];
    if (!s.ReadExact(chunk, h, sizeof(h))) return Rejected("first video chunk cut off");
    // With "H264" after the id the frame size follows it; else it is at 4.
    const uint64_t size = BytesAre(h + 4, "H264"sv) ? U32LE(h + 8) : U32LE(h + 4);
    const uint64_t next = chunk + 32 + ((size + 7) & ~uint64_t(7));
    uint8_t id[4];
    if (s.ReadExact(next, id, sizeof(id)) && (BytesAre(id + 2, "dc"sv) || BytesAre(id + 2, "wb"sv))) return true;
    return Rejected("no video or sound chunk after the first video chunk");
  }
  return Rejected("no \"00dc\" or \"01dc\" chunk within 192 KiB of the header");
}

namespace {

class Format38Reader final : public RecordChainReader {
 public:
  explicit Format38Reader(int32_t portTag) : RecordChainReader(portTag, true) {}

 protected:
  static constexpr int32_t kCodecTag = 0x10, kNoCodecTag = 0x20;
  static constexpr uint64_t kHeader = 512;
  static constexpr size_t kSearch = 192 << 10;
  static constexpr uint32_t kVideoHeader = 32, kOtherHeader = 16;

  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat38)) return false;
    std::vector<uint8_t> w(kSearch);
    w.resize(file.ReadAt(kHeader, w.data(), w.size()));
    for (size_t p = 0; p + 4 <= w.size(); p += 4) {
      if (w[p + 2] != 'd' || w[p + 3] != 'c') continue;
      uint8_t h[12];
      if (!singlelayout::ReadExact(file, kHeader + p, h, sizeof h)) return RejectHeader("first video chunk cut off");
      variant_ = BytesAre(h + 4, "H264"sv) ? kCodecTag : kNoCodecTag;
      uint8_t id[4];
      if (!singlelayout::ReadExact(file, kHeader + p + kVideoHeader + Padded(FrameSize(h)), id, sizeof id) ||
          !(BytesAre(id + 2, "dc"sv) || BytesAre(id + 2, "wb"sv)))
        return RejectHeader("no video or sound chunk after the first video chunk");
      codecKind_ = kCodecH264;
      firstRecord_ = kHeader + p;
      haveClock_ = false;
      return true;
    }
    return RejectHeader("no video chunk after the header");
  }
  Record ReadRecord(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, kOtherHeader);
    if (!h) return End();
    const uint64_t fileSize = cursor.FileSize();
    if (BytesAre(h + 2, "wb"sv) || BytesAre(h + 1, "9dc"sv)) {
      const uint64_t next = pos + kOtherHeader + Padded(U32LE(h + 4));
      return next > fileSize ? End() : Skip(next);
    }
    const bool key = BytesAre(h + 1, "0dc"sv);
    if (!key && !BytesAre(h + 1, "1dc"sv)) return End();
    if (!(h = cursor.Peek(pos, kVideoHeader))) return End();
    const uint32_t size = FrameSize(h);
    const uint64_t next = pos + kVideoHeader + Padded(size);
    if (next > fileSize) return End();
    uint32_t time = 0;
    if (key || KeySeen()) time = TimeOf(U64LE(h + 16));
    return KeyOrDelta(key, pos + kVideoHeader, size, next, time);
  }

 private:
  static uint64_t Padded(uint64_t size) { return (size + 7) & ~uint64_t(7); }
  uint32_t FrameSize(const uint8_t* h) const { return U32LE(h + (variant_ == kCodecTag ? 8 : 4)); }
  // The first indexed frame is 0 ms; each later one adds the clock's advance
  // since the previous indexed frame, whole milliseconds (the remainder is
  // dropped). A clock that goes back adds nothing.
  uint32_t TimeOf(uint64_t clockUs) {
    if (haveClock_) {
      const uint64_t advance = clockUs > lastClockUs_ ? (clockUs - lastClockUs_) / 1000 : 0;
      lastTime_ += uint32_t(std::min<uint64_t>(advance, UINT32_MAX - lastTime_));
    } else {
      lastTime_ = 0;
      haveClock_ = true;
    }
    lastClockUs_ = clockUs;
    return lastTime_;
  }

  bool haveClock_ = false;
  uint64_t lastClockUs_ = 0;
  uint32_t lastTime_ = 0;
};

}  // namespace

std::unique_ptr<FileReader> NewFormat34Reader(int32_t portTag) { return std::make_unique<Format34Reader>(portTag); }
std::unique_ptr<FileReader> NewFormat38Reader(int32_t portTag) { return std::make_unique<Format38Reader>(portTag); }

}  // namespace quorbel
