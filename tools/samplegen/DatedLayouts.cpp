// The layouts that carry a recording date per frame, as the writer produces
// them: FormatIds 10 (both subtypes), 12, 30, 40 and 56.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/ByteOrder.h"
#include "tools/samplegen/LayoutWriter.h"

namespace samplegen::layout {
namespace {

using bytes::PutU16BE;
using bytes::PutU16LE;
using bytes::PutU32BE;
using bytes::PutU32LE;

// Stand-in sound data for skipped records: recognisably not video.
Bytes SoundBlock(size_t n, int seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(0x55 ^ (i * 7 + size_t(seed)));
  return b;
}

// Base of the family: keeps the options, since dates and subtypes come from
// them.
class DatedLayout : public Layout {
 public:
  void Choose(const RecordingOptions& o) override { options_ = o; }
  bool Dated() const override { return true; }
  std::string Check(const RecordingOptions& o) const override {
    // Every layout of the family stores at most 32-bit seconds.
    PlannedFrame last;
    last.number = o.leadingDeltaFrames + o.frames - 1;
    const int64_t lastDate = RecordedAt(o, last);
    if (o.startDate < EarliestDate() || lastDate > LatestDate())
      return "the recording dates do not fit FormatId " + std::to_string(o.formatId);
    return Layout::Check(o);
  }

 protected:
  virtual int64_t EarliestDate() const { return 0; }
  virtual int64_t LatestDate() const { return 0xFFFFFFFFll; }
  int64_t At(const PlannedFrame& f) const { return RecordedAt(options_, f); }
  static std::string EvenSizeCheck(const RecordingOptions& o) {
    if (o.width % 2 || o.height % 2) return "FormatId " + std::to_string(o.formatId) + " (H.264) needs an even picture size";
    return {};
  }

  RecordingOptions options_;
};

// FormatId 10: "DALI" with subtype "MP4" (MPEG-4, 16-byte frame headers) or
// "264D" (H.264, 24-byte frame headers); big-endian fields, times in seconds
// since 2000-01-01 of the recorder's clock.
class Layout10 final : public DatedLayout {
 public:
  static constexpr int64_t kEpochOffset = 946656000;
  bool OwnClock() const override { return false; }
  int32_t CodecKind() const override { return options_.h264Subtype ? quorbel::kCodecH264 : quorbel::kCodecMpeg4Xvid; }
  void ReportedSize(const RecordingOptions& o, int32_t& w, int32_t& h) const override {
    w = o.h264Subtype ? 352 : 0;
    h = o.h264Subtype ? 288 : 0;
  }
  uint64_t MaxFrameSize() const override { return options_.h264Subtype ? 0xFFFFFFFFu : 0xFFFFu; }
  std::string Check(const RecordingOptions& o) const override {
    if (o.h264Subtype) {
      if (std::string e = EvenSizeCheck(o); !e.empty()) return e;
    }
    return DatedLayout::Check(o);
  }
  void FileHeader(Output& out, const RecordingOptions& o, const PlannedFrame&) override {
    Bytes h(256);
    std::memcpy(h.data(), "DALI", 4);
    std::memcpy(h.data() + 4, o.h264Subtype ? "264D" : "MP4\0", 4);
    out.Put(h);
  }
  Bytes FrameHeader(const RecordingOptions&, const PlannedFrame& f, uint32_t size) override {
    return Header(f.key ? 0 : 1, size, f);
  }
  void Filler(Output& out, const RecordingOptions&, const PlannedFrame& f) override {
    out.Put(Header(2, 64, f));
    out.Put(SoundBlock(64, f.number));
  }

 protected:
  int64_t EarliestDate() const override { return kEpochOffset; }
  int64_t LatestDate() const override { return kEpochOffset + 0xFFFFFFFFll; }

 private:
  Bytes Header(uint8_t kind, uint32_t size, const PlannedFrame& f) const {
    const uint32_t seconds = uint32_t(At(f) - kEpochOffset);
    if (options_.h264Subtype) {
      Bytes h(24);
      PutU32BE(h.data(), uint32_t(f.number));
      h[14] = kind;
      PutU32BE(h.data() + 16, seconds);
      PutU32BE(h.data() + 20, size);
      return h;
    }
    Bytes h(16);
    PutU32BE(h.data(), uint32_t(f.number));
    PutU32BE(h.data() + 8, seconds);
    h[13] = kind;
    PutU16BE(h.data() + 14, uint16_t(size));
    return h;
  }
};

// FormatId 12: "BLUESKY", 92-byte frame headers whose length counts from
// header byte 28.
class Layout12 final : public DatedLayout {
 public:
  bool OwnClock() const override { return false; }
  int32_t CodecKind() const override { return quorbel::kCodecMpeg4; }
  uint64_t MaxFrameSize() const override { return 0xFFFFFFFFu - 64; }  // the length counts 64 more
  void ReportedSize(const RecordingOptions&, int32_t& w, int32_t& h) const override {
    w = 352;
    h = 288;
  }
  void FileHeader(Output& out, const RecordingOptions&, const PlannedFrame&) override {
    Bytes h(256);
    std::memcpy(h.data(), "BLUESKY\0", 8);
    out.Put(h);
  }
  Bytes FrameHeader(const RecordingOptions&, const PlannedFrame& f, uint32_t size) override {
    return Header(f.key ? 1 : 3, size, At(f));
  }
  void Filler(Output& out, const RecordingOptions&, const PlannedFrame& f) override {
    out.Put(Header(2, 48, At(f)));
    out.Put(SoundBlock(48, f.number));
  }

 private:
  static Bytes Header(uint8_t kind, uint32_t size, int64_t seconds) {
    Bytes h(92);
    PutU32LE(h.data() + 8, size + 64);
    PutU32LE(h.data() + 16, uint32_t(seconds));
    h[27] = kind;
    return h;
  }
};

// FormatId 30: 96-byte packet headers from offset 0. The video packets hold
// bare MPEG-4 pictures: the stream headers before a key picture are left
// out, as the recorders do; the reader gives the decoder the picture size of
// the headers and the decoder takes the defaults of the remaining stream
// parameters, which are those the encoder uses. Sound packets between them.
class Layout30 final : public DatedLayout {
 public:
  bool OwnClock() const override { return false; }
  uint32_t SyntheticClockStepMs() const override { return 80; }
  int FewestFrames() const override { return 3; }
  int32_t CodecKind() const override { return quorbel::kCodecMpeg4; }
  uint64_t MaxFrameSize() const override { return 0xFFFF; }
  std::string Check(const RecordingOptions& o) const override {
    if (o.width % 16 || o.height % 16) return "FormatId 30 needs a picture size in multiples of 16";
    if (o.bFrames > 0) return "FormatId 30 carries no B-frames";
    return DatedLayout::Check(o);
  }
  void FileHeader(Output&, const RecordingOptions&, const PlannedFrame&) override {}
  Bytes Payload(const PlannedFrame& f) const override {
    static const uint8_t kPicture[4] = {0, 0, 1, 0xB6};
    const Bytes& d = f.encoded->data;
    return Bytes(std::search(d.begin(), d.end(), kPicture, kPicture + 4), d.end());
  }
  Bytes FrameHeader(const RecordingOptions& o, const PlannedFrame& f, uint32_t size) override {
    return Header(o, f.key ? 0x00 : 0x20, size, At(f));
  }
  void Filler(Output& out, const RecordingOptions& o, const PlannedFrame& f) override {
    // Sound of two kinds the reader does not know as video.
    out.Put(Header(o, f.number % 2 ? 0x10 : 0x30, 120, At(f)));
    out.Put(SoundBlock(120, f.number));
  }

 private:
  static Bytes Header(const RecordingOptions& o, uint8_t kind, uint32_t size, int64_t seconds) {
    Bytes h(96);
    PutU16LE(h.data() + 4, uint16_t(size));
    h[6] = kind;
    PutU32LE(h.data() + 12, uint32_t(seconds));
    PutU16LE(h.data() + 16, uint16_t(o.width));
    PutU16LE(h.data() + 18, uint16_t(o.height));
    return h;
  }
};

// FormatId 40: RIFF-style chunks from 2048. "00db" chunks hold a JPEG
// picture and a 32-byte date trailer; sound ("01wb") and "JUNK" chunks of odd
// sizes between them; odd chunk sizes are followed by a pad byte.
class Layout40 final : public DatedLayout {
 public:
  bool OwnClock() const override { return false; }
  int32_t CodecKind() const override { return quorbel::kCodecMjpeg; }
  void ReportedSize(const RecordingOptions&, int32_t& w, int32_t& h) const override { w = h = 0; }
  std::string Check(const RecordingOptions& o) const override {
    if (o.leadingDeltaFrames > 0) return "FormatId 40 (Motion JPEG) has no delta frames";
    return DatedLayout::Check(o);
  }
  void FileHeader(Output& out, const RecordingOptions&, const PlannedFrame&) override { out.Zeros(2048); }
  // The picture with its quantisation tables first (the encoder puts a
  // comment before them, which moves behind them), a byte after the end of
  // the picture in every other frame so that chunk sizes of both parities
  // occur, and the trailer with the date broken down in UTC.
  Bytes Payload(const PlannedFrame& f) const override {
    Bytes d = TablesFirst(f.encoded->data);
    if ((d.size() + kTrailer) % 2 != size_t(f.number % 2)) d.push_back(0);
    Bytes trailer(kTrailer);
    const std::time_t t = std::time_t(At(f));
    std::tm tm{};
    gmtime_r(&t, &tm);
    trailer[8] = uint8_t(tm.tm_year);
    trailer[9] = uint8_t(tm.tm_mon + 1);
    trailer[10] = uint8_t(tm.tm_mday);
    trailer[11] = uint8_t(tm.tm_hour);
    trailer[12] = uint8_t(tm.tm_min);
    trailer[13] = uint8_t(tm.tm_sec);
    d.insert(d.end(), trailer.begin(), trailer.end());
    return d;
  }
  Bytes FrameHeader(const RecordingOptions&, const PlannedFrame&, uint32_t size) override {
    lastSize_ = size;
    return ChunkHeader("00db", size);
  }
  Bytes FrameTrailer(const PlannedFrame&) override { return Bytes(lastSize_ % 2, 0); }
  void Filler(Output& out, const RecordingOptions&, const PlannedFrame& f) override {
    const uint32_t sound = 81 + 2 * uint32_t(f.number % 3);
    out.Put(ChunkHeader("01wb", sound));
    out.Put(SoundBlock(sound + 1, f.number));  // with its pad byte
    if (f.number % 2) {
      out.Put(ChunkHeader("JUNK", 7));
      out.Put(Bytes(8, 0));
    }
  }

 protected:
  // The trailer's year byte counts from 1900.
  int64_t EarliestDate() const override { return -2208988800ll; }   // 1900-01-01
  int64_t LatestDate() const override { return 5838269951ll; }      // 2155-01-01, less a second

 private:
  static constexpr size_t kTrailer = 32;
  static Bytes ChunkHeader(const char* id, uint32_t size) {
    Bytes h(8);
    std::memcpy(h.data(), id, 4);
    PutU32LE(h.data() + 4, size);
    return h;
  }
  // SOI, then the segments before the first quantisation table moved behind
  // it.
  static Bytes TablesFirst(const Bytes& jpeg) {
    size_t p = 2;
    while (p + 4 <= jpeg.size() && jpeg[p] == 0xFF && jpeg[p + 1] != 0xDB) p += 2 + bytes::U16BE(&jpeg[p + 2]);
    if (p + 4 > jpeg.size() || p == 2) return jpeg;
    const size_t tableEnd = p + 2 + bytes::U16BE(&jpeg[p + 2]);
    Bytes d(jpeg.begin(), jpeg.begin() + 2);
    d.insert(d.end(), jpeg.begin() + long(p), jpeg.begin() + long(tableEnd));
    d.insert(d.end(), jpeg.begin() + 2, jpeg.begin() + long(p));
    d.insert(d.end(), jpeg.begin() + long(tableEnd), jpeg.end());
    return d;
  }

  uint32_t lastSize_ = 0;
};

// FormatId 56: after a short file header and FF FF, chunks marked 0xE00001B3
// (stream information and sound, stepped over) and 0xE00005BF (H.264 frames
// behind two 30-byte headers, the frame's first five bytes closing the
// second one).
class Layout56 final : public DatedLayout {
 public:
  static constexpr uint32_t kPlainChunk = 0xE00001B3;
  static constexpr uint32_t kVideoChunk = 0xE00005BF;
  bool OwnClock() const override { return true; }
  int32_t CodecKind() const override { return quorbel::kCodecH264; }
  void ReportedSize(const RecordingOptions&, int32_t& w, int32_t& h) const override { w = h = 0; }
  uint64_t MaxFrameSize() const override { return 0xFFFFFFFFu - 20; }  // the chunk length counts 20 more
  std::string Check(const RecordingOptions& o) const override {
    if (std::string e = EvenSizeCheck(o); !e.empty()) return e;
    return DatedLayout::Check(o);
  }
  void FileHeader(Output& out, const RecordingOptions&, const PlannedFrame&) override {
    // The probe wants eight chunks in a row: a recording of one frame has
    // them too.
    Bytes h(40);
    h[38] = h[39] = 0xFF;
    out.Put(h);
    for (int i = 0; i < 8; ++i) PlainChunk(out, 16 + 8 * uint32_t(i), i);
  }
  Bytes FrameHeader(const RecordingOptions&, const PlannedFrame& f, uint32_t size) override {
    Bytes h(55);
    PutU32LE(h.data(), kVideoChunk);
    PutU32LE(h.data() + 8, size + 20);
    PutU32LE(h.data() + 16, f.time);
    PutU32LE(h.data() + 30 + 17, uint32_t(At(f)));
    return h;
  }
  void Filler(Output& out, const RecordingOptions&, const PlannedFrame& f) override { PlainChunk(out, 64, f.number); }

 private:
  static void PlainChunk(Output& out, uint32_t length, int seed) {
    Bytes h(30);
    PutU32LE(h.data(), kPlainChunk);
    PutU32LE(h.data() + 8, length);
    out.Put(h);
    out.Put(SoundBlock(length, seed));
  }
};

}  // namespace

std::unique_ptr<Layout> NewDatedLayout(int formatId) {
  switch (formatId) {
    case 10: return std::make_unique<Layout10>();
    case 12: return std::make_unique<Layout12>();
    case 30: return std::make_unique<Layout30>();
    case 40: return std::make_unique<Layout40>();
    case 56: return std::make_unique<Layout56>();
    default: return nullptr;
  }
}

}  // namespace samplegen::layout
