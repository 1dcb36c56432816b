// The fixed-header layouts as the writer produces them, one class per
// FormatId of the library's fixed-header readers.
#include <algorithm>
#include <cstring>

#include "platform/ByteOrder.h"
#include "tools/samplegen/LayoutWriter.h"

namespace samplegen::layout {
namespace {

using bytes::PutU16BE;
using bytes::PutU16LE;
using bytes::PutU32BE;
using bytes::PutU32LE;

// Copies exactly n bytes and adds no terminator, so "MP4\0" with n = 4 writes its NUL and "EXT"
// with n = 3 writes three bytes.
void PutTag(uint8_t* p, const char* tag, size_t n) { std::memcpy(p, tag, n); }

Bytes Filled(size_t n, uint8_t value) { return Bytes(n, value); }

// Stand-in sound data for skipped records: recognisably not video.
Bytes SoundBlock(size_t n, int seed) {
  // Each byte is 0x55 XOR the low byte of i*7 + seed. With seed 0 the block starts 0x55, 0x52,
  // 0x5B. Seeding with the frame number makes every rerun write the same bytes.
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(0x55 ^ (i * 7 + size_t(seed)));
  return b;
}

// FormatId 1.
class Layout1 final : public Layout {
 public:
  bool OwnClock() const override { return true; }
  std::string Check(const RecordingOptions& o) const override {
    if (o.width % 16 || o.height % 16) return "FormatId 1 needs a picture size in multiples of 16";
    return Layout::Check(o);
  }
  // Twelve bytes: the value 1, the first frame's time, then width and height. The size fields are
  // 16 bits, so sizes above 65535 would be truncated.
  void FileHeader(Output& out, const RecordingOptions& o, const PlannedFrame& first) override {
    uint8_t h[12] = {};
    PutU32LE(h, 1);
    PutU32LE(h + 4, first.time);
    PutU16LE(h + 8, uint16_t(o.width));
    PutU16LE(h + 10, uint16_t(o.height));
    out.Put(h, sizeof h);
  }
  // Each frame header repeats the frame's own time, which is why this layout reports OwnClock as
  // true.
  Bytes FrameHeader(const RecordingOptions&, const PlannedFrame& f, uint32_t size) override {
    Bytes h(16);
    PutU32LE(h.data(), size);
    PutU32LE(h.data() + 4, uint32_t(f.number));
    PutU32LE(h.data() + 8, f.time);
    // Written little-endian, these values are the bytes 00 00 01 00 for key frames and 00 00 01 B6
    // for delta frames.
    PutU32LE(h.data() + 12, f.key ? 0x00010000u : 0xB6010000u);
    return h;
  }
};

// FormatId 3, big-endian.
class Layout3 final : public Layout {
 public:
  bool OwnClock() const override { return true; }
  std::string Check(const RecordingOptions& o) const override {
    if (o.width % 16 || o.height % 16) return "FormatId 3 needs a picture size in multiples of 16";
    return Layout::Check(o);
  }
  // No file header: the first frame header starts at offset 0.
  void FileHeader(Output&, const RecordingOptions&, const PlannedFrame&) override {}
  Bytes FrameHeader(const RecordingOptions& o, const PlannedFrame& f, uint32_t size) override {
    Bytes h(24);
    PutTag(h.data(), "NDPT", 4);
    // Kind byte: 0 for a key frame, 1 for a delta frame.
    h[7] = f.key ? 0 : 1;
    PutU32BE(h.data() + 8, size);
    PutU16BE(h.data() + 12, uint16_t(o.width));
    PutU16BE(h.data() + 14, uint16_t(o.height));
    // The frame number is cut to 16 bits, so it wraps after frame 65535.
    PutU16BE(h.data() + 16, uint16_t(f.number));
    PutU32BE(h.data() + 20, f.time);
    return h;
  }
};

// FormatId 4.
class Layout4 final : public Layout {
 public:
  // Headers carry no time, so the times a reader sees are synthetic.
  bool OwnClock() const override { return false; }
  void ReportedSize(const RecordingOptions&, int32_t& w, int32_t& h) const override { w = h = 0; }
  void FileHeader(Output& out, const RecordingOptions& o, const PlannedFrame&) override {
    uint8_t h[32] = {};
    PutTag(h, "RT4\0", 4);
    // Offset 28 names where the frames begin: the 32-byte header plus the padding. For a padding
    // of 100 it holds 132, and the Zeros call below really puts the first frame header there.
    PutU32LE(h + 28, 32 + o.leadingPadding);
    out.Put(h, sizeof h);
    out.Zeros(o.leadingPadding);
  }
  Bytes FrameHeader(const RecordingOptions&, const PlannedFrame& f, uint32_t size) override {
    return Header(f.key ? 0 : 1, size);
  }
  void Filler(Output& out, const RecordingOptions&, const PlannedFrame& f) override {
    out.Put(Header(2, 80));
    out.Put(SoundBlock(80, f.number));
  }

 private:
  static Bytes Header(uint8_t kind, uint32_t size) {
    Bytes h(8);
    h[3] = kind;
    // The size field counts the 8 header bytes too, so a 1000-byte frame stores 1008.
    PutU32LE(h.data() + 4, size + 8);
    return h;
  }
};

// FormatId 5.
class Layout5 final : public Layout {
 public:
  // Opens the file header and every record header.
  static constexpr uint32_t kMagic = 0xCAD3B6A6;
  bool OwnClock() const override { return true; }
  std::string Check(const RecordingOptions& o) const override {
    if (o.width % 8 || o.height % 8) return "FormatId 5 needs a picture size in multiples of 8";
    return Layout::Check(o);
  }
  void FileHeader(Output& out, const RecordingOptions& o, const PlannedFrame&) override {
    uint8_t h[24] = {};
    PutU32LE(h, kMagic);
    PutU16LE(h + 16, uint16_t(o.width));
    PutU16LE(h + 18, uint16_t(o.height));
    out.Put(h, sizeof h);
  }
  Bytes FrameHeader(const RecordingOptions& o, const PlannedFrame& f, uint32_t size) override {
    return Header(o, f.key ? 0 : 1, size, f.time);
  }
  void Filler(Output& out, const RecordingOptions& o, const PlannedFrame& f) override {
    out.Put(Header(o, 2, 64, f.time));
    out.Put(SoundBlock(64, f.number));
  }

 private:
  // A 36-byte record header: kind 0 for key, 1 for delta, 2 for filler. The size counts the
  // payload only, and every record repeats the picture size.
  static Bytes Header(const RecordingOptions& o, uint16_t kind, uint32_t size, uint32_t time) {
    Bytes h(36);
    PutU32LE(h.data(), kMagic);
    PutU16LE(h.data() + 4, kind);
    PutU32LE(h.data() + 8, size);
    PutU32LE(h.data() + 12, time);
    PutU16LE(h.data() + 22, uint16_t(o.width));
    PutU16LE(h.data() + 24, uint16_t(o.height));
    return h;
  }
};

// FormatId 6, with kind-3 marker records as its filler.
class Layout6 final : public Layout {
 public:
  bool OwnClock() const override { return true; }
  std::string Check(const RecordingOptions& o) const override {
    if (o.width % 8 || o.height % 8) return "FormatId 6 needs a picture size in multiples of 8";
    return Layout::Check(o);
  }
  void FileHeader(Output& out, const RecordingOptions& o, const PlannedFrame&) override {
    uint8_t h[24] = {};
    PutTag(h, "HZQZ", 4);
    PutU16LE(h + 16, uint16_t(o.width));
    PutU16LE(h + 18, uint16_t(o.height));
    out.Put(h, sizeof h);
  }
  Bytes FrameHeader(const RecordingOptions&, const PlannedFrame& f, uint32_t size) override {
    return Header(f.key ? 0 : 1, size, f.time);
  }
  void Filler(Output& out, const RecordingOptions&, const PlannedFrame& f) override {
    // The marker record's size field is not a payload size; give it a value
    // that would derail a reader that trusted it.
    out.Put(Header(3, 0x7FFFFFF0u, f.time));
    // The marker is followed by exactly four bytes, whatever its size field says, so the next
    // record begins 24 bytes after the marker's start.
    out.Put(Filled(4, 0xA5));
  }

 private:
  static Bytes Header(uint16_t kind, uint32_t size, uint32_t time) {
    Bytes h(20);
    PutTag(h.data(), "HZQZ", 4);
    PutU16LE(h.data() + 4, kind);
    PutU32LE(h.data() + 8, size);
    PutU32LE(h.data() + 12, time);
    return h;
  }
};

// FormatId 7: video on stream 0, sound packets on stream 1.
class Layout7 final : public Layout {
 public:
  static constexpr uint32_t kMarker = 0x09D709D7;
  bool OwnClock() const override { return false; }
  // Layout::Check accepts the garbage option only when this returns true.
  bool HasGarbage() const override { return true; }
  void FileHeader(Output& out, const RecordingOptions&, const PlannedFrame&) override {
    uint8_t h[16] = {};
    PutTag(h, "BVT2", 4);
    PutTag(h + 12, "E1.0", 4);
    out.Put(h, sizeof h);
  }
  // The reader knows key frames by their first bytes 00 00 01 00: key frames
  // start at the video object, without the sequence headers before it.
  Bytes Payload(const PlannedFrame& f) const override {
    const Bytes& d = f.encoded->data;
    if (!f.key) return d;
    static const uint8_t kObject[4] = {0, 0, 1, 0};
    auto it = std::search(d.begin(), d.end(), kObject, kObject + 4);
    // When no 00 00 01 00 sequence is found, the whole key frame is kept.
    return Bytes(it == d.end() ? d.begin() : it, d.end());
  }
  Bytes FrameHeader(const RecordingOptions& o, const PlannedFrame&, uint32_t size) override {
    return Header(0, size, o.width, o.height);
  }
  void Filler(Output& out, const RecordingOptions&, const PlannedFrame& f) override {
    // Sound packets go on stream 1 with a zero picture size. Video uses stream 0 and carries the
    // options' size.
    out.Put(Header(1, 160, 0, 0));
    out.Put(SoundBlock(160, f.number));
  }
  void Garbage(Output& out) override { out.Put(Filled(40, 0xEE)); }  // two 20-byte blocks

 private:
  static Bytes Header(uint16_t stream, uint32_t size, int width, int height) {
    Bytes h(20);
    PutU32LE(h.data(), kMarker);
    PutU16LE(h.data() + 6, stream);
    PutU32LE(h.data() + 8, size);
    PutU16LE(h.data() + 16, uint16_t(width));
    PutU16LE(h.data() + 18, uint16_t(height));
    return h;
  }
};

// FormatId 11: fields at odd offsets.
class Layout11 final : public Layout {
 public:
  bool OwnClock() const override { return true; }
  std::string Check(const RecordingOptions& o) const override {
    if (o.width % 16 || o.height % 16) return "FormatId 11 needs a picture size in multiples of 16";
    return Layout::Check(o);
  }
  void FileHeader(Output& out, const RecordingOptions& o, const PlannedFrame&) override {
    // Nineteen bytes: 00 00 01 C6, "HS01", zeros, then width and height at the odd offsets 15 and
    // 17.
    uint8_t h[19] = {0, 0, 1, 0xC6};
    PutTag(h + 4, "HS01", 4);
    PutU16LE(h + 15, uint16_t(o.width));
    PutU16LE(h + 17, uint16_t(o.height));
    out.Put(h, sizeof h);
  }
  Bytes FrameHeader(const RecordingOptions&, const PlannedFrame& f, uint32_t size) override {
    return Header(f.key ? 1 : 2, size, f.time);
  }
  void Filler(Output& out, const RecordingOptions&, const PlannedFrame& f) override {
    out.Put(Header(3, 48, f.time));
    out.Put(SoundBlock(48, f.number));
  }

 private:
  // Every 18-byte header starts 00 00 01 C7, after two zero bytes. Time sits at offset 9 and size
  // at offset 14, both unaligned.
  static Bytes Header(uint8_t kind, uint32_t size, uint32_t time) {
    Bytes h(18);
    h[2] = 1;
    h[3] = 0xC7;
    h[4] = kind;
    PutU32LE(h.data() + 9, time);
    PutU32LE(h.data() + 14, size);
    return h;
  }
};

// FormatId 13: 16-bit frame lengths.
class Layout13 final : public Layout {
 public:
  bool OwnClock() const override { return true; }
  // The 16-bit length at offset 4 includes the 24-byte header. A 65511-byte frame stores exactly
  // 65535, and anything larger would wrap.
  uint64_t MaxFrameSize() const override { return 0xFFFF - 24; }
  std::string Check(const RecordingOptions& o) const override {
    if (o.width % 16 || o.height % 16) return "FormatId 13 needs a picture size in multiples of 16";
    return Layout::Check(o);
  }
  void FileHeader(Output&, const RecordingOptions&, const PlannedFrame&) override {}
  Bytes FrameHeader(const RecordingOptions& o, const PlannedFrame& f, uint32_t size) override {
    return Header(o, f.key ? 1 : 3, size, f.time);
  }
  void Filler(Output& out, const RecordingOptions& o, const PlannedFrame& f) override {
    out.Put(Header(o, 2, 40, f.time));
    out.Put(SoundBlock(40, f.number));
  }

 private:
  static Bytes Header(const RecordingOptions& o, uint8_t kind, uint32_t size, uint32_t time) {
    Bytes h(24);
    PutU32LE(h.data(), 0x189);
    // The length counts the header: a 40-byte filler stores 64.
    PutU16LE(h.data() + 4, uint16_t(size + 24));
    // Kind 1 marks a key frame, 3 a delta frame and 2 a filler.
    h[7] = kind;
    PutU32LE(h.data() + 12, time);
    PutU16LE(h.data() + 16, uint16_t(o.width));
    PutU16LE(h.data() + 18, uint16_t(o.height));
    return h;
  }
};

// FormatId 14.
class Layout14 final : public Layout {
 public:
  bool OwnClock() const override { return false; }
  void ReportedSize(const RecordingOptions&, int32_t& w, int32_t& h) const override { w = h = 0; }
  void FileHeader(Output& out, const RecordingOptions&, const PlannedFrame&) override {
    // Twelve bytes opening with the same 00 00 01 C6 start as FormatId 11, with no tag and no
    // picture size.
    uint8_t h[12] = {0, 0, 1, 0xC6};
    out.Put(h, sizeof h);
  }
  Bytes FrameHeader(const RecordingOptions&, const PlannedFrame& f, uint32_t size) override {
    // Kind 1 marks a key frame, 9 a delta frame and 2 a filler.
    return Header(f.key ? 1 : 9, size);
  }
  void Filler(Output& out, const RecordingOptions&, const PlannedFrame& f) override {
    out.Put(Header(2, 96));
    out.Put(SoundBlock(96, f.number));
  }

 private:
  static Bytes Header(uint8_t kind, uint32_t size) {
    Bytes h(24);
    h[2] = 1;
    h[3] = 0xC7;
    h[8] = kind;
    // The size counts the payload only and is stored at the odd offset 19.
    PutU32LE(h.data() + 19, size);
    return h;
  }
};

// FormatId 15: short or long packets, with or without the "HVXI" header.
class Layout15 final : public Layout {
 public:
  bool OwnClock() const override { return true; }
  void ReportedSize(const RecordingOptions&, int32_t& w, int32_t& h) const override { w = h = 0; }
  // The 16-bit length also counts the 8-byte extension of the long variant, so the largest frame
  // keeps size + 8 within 65535.
  uint64_t MaxFrameSize() const override { return 0xFFFF - 8; }
  void FileHeader(Output& out, const RecordingOptions& o, const PlannedFrame&) override {
    // Headerless recordings begin directly with the first packet at offset 0.
    if (o.headerless) return;
    uint8_t h[32] = {};
    PutTag(h, "HVXI", 4);
    PutU32LE(h + 4, 32);
    out.Put(h, sizeof h);
  }
  Bytes FrameHeader(const RecordingOptions& o, const PlannedFrame& f, uint32_t size) override {
    return Header(o, f.key ? 1 : 3, size, f.time, f.number);
  }
  void Filler(Output& out, const RecordingOptions& o, const PlannedFrame& f) override {
    out.Put(Header(o, 2, 32, f.time, f.number));
    out.Put(SoundBlock(32, f.number));
  }

 private:
  static Bytes Header(const RecordingOptions& o, uint8_t kind, uint32_t size, uint32_t time, int number) {
    // The long variant appends 8 bytes: "EXT" and the frame number. The length field counts them
    // but not the first 16 bytes, so a 100-byte frame stores 108.
    const uint32_t extension = o.longVariant ? 8 : 0;
    Bytes h(16 + extension);
    h[2] = 1;
    h[3] = 0x89;
    PutU16LE(h.data() + 4, uint16_t(size + extension));
    // Kind 1 marks a key frame, 3 a delta frame and 2 a filler.
    h[7] = kind;
    PutU32LE(h.data() + 12, time);
    if (extension) {
      PutTag(h.data() + 16, "EXT", 3);
      PutU32LE(h.data() + 20, uint32_t(number));
    }
    return h;
  }
};

// FormatId 16: big-endian sizes, packets at the named offset or at 416.
class Layout16 final : public Layout {
 public:
  bool OwnClock() const override { return false; }
  bool HasGarbage() const override { return true; }
  // The packet size is a 16-bit big-endian field.
  uint64_t MaxFrameSize() const override { return 0xFFFF; }
  void ReportedSize(const RecordingOptions&, int32_t& w, int32_t& h) const override {
    w = 704;
    h = 288;
  }
  void FileHeader(Output& out, const RecordingOptions& o, const PlannedFrame&) override {
    // With the default offset there is no tag at all, only 416 zero bytes before the first packet.
    // Otherwise a 32-byte header holds "MP4\0" and, at offset 6, a big-endian 32 naming where
    // packets begin.
    if (o.defaultPacketOffset) {
      out.Zeros(416);
      return;
    }
    uint8_t h[32] = {};
    PutTag(h, "MP4\0", 4);
    PutU32BE(h + 6, 32);
    out.Put(h, sizeof h);
  }
  Bytes FrameHeader(const RecordingOptions&, const PlannedFrame& f, uint32_t size) override {
    return Header(f.key ? 0 : 1, size);
  }
  void Filler(Output& out, const RecordingOptions&, const PlannedFrame& f) override {
    out.Put(Header(2, 120));
    out.Put(SoundBlock(120, f.number));
  }
  void Garbage(Output& out) override { out.Put(Filled(28, 0xEE)); }  // seven 4-byte steps

 private:
  static Bytes Header(uint8_t kind, uint32_t size) {
    Bytes h(16);
    // The marker's bytes read 55 AA AA 55 in either byte order.
    PutU32LE(h.data(), 0x55AAAA55);
    h[13] = kind;
    PutU16BE(h.data() + 14, uint16_t(size));
    return h;
  }
};

// FormatId 18: 64 KiB file header, frames found by "nwjkNWJK".
class Layout18 final : public Layout {
 public:
  bool OwnClock() const override { return false; }
  void ReportedSize(const RecordingOptions&, int32_t& w, int32_t& h) const override { w = h = 0; }
  std::string Check(const RecordingOptions& o) const override {
    // Keeps the first frame header on a 4-byte boundary after the 64 KiB header.
    if (o.leadingPadding % 4) return "FormatId 18 needs a leading padding in multiples of 4";
    return Layout::Check(o);
  }
  void FileHeader(Output& out, const RecordingOptions& o, const PlannedFrame&) override {
    // The 64 KiB header carries a tag and a value at the start and a closing word in its last four
    // bytes. The first frame header follows at 0x10000 plus the padding.
    Bytes h(0x10000);
    PutTag(h.data(), "mpxh", 4);
    PutU32LE(h.data() + 4, 0x12345678);
    PutU32LE(h.data() + 0x10000 - 4, 0xAA550000);
    out.Put(h);
    out.Zeros(o.leadingPadding);
  }
  Bytes FrameHeader(const RecordingOptions&, const PlannedFrame& f, uint32_t size) override {
    // Kind characters: 'P' marks a key frame, 'a' a delta frame and 'A' a filler.
    return Header(f.key ? 'P' : 'a', size);
  }
  void Filler(Output& out, const RecordingOptions&, const PlannedFrame& f) override {
    out.Put(Header('A', 64));
    out.Put(SoundBlock(64, f.number));
  }

 private:
  static Bytes Header(uint8_t kind, uint32_t size) {
    Bytes h(20);
    PutTag(h.data(), "nwjkNWJK", 8);
    PutU32LE(h.data() + 8, size);
    h[12] = kind;
    return h;
  }
};

// FormatId 19: H.264 packets with trailing extra data.
class Layout19 final : public Layout {
 public:
  static constexpr uint32_t kMarker = 0x12346587;
  bool OwnClock() const override { return true; }
  int32_t CodecKind() const override { return quorbel::kCodecH264; }
  std::string Check(const RecordingOptions& o) const override {
    if (o.width % 2 || o.height % 2) return "FormatId 19 (H.264) needs an even picture size";
    return Layout::Check(o);
  }
  void FileHeader(Output& out, const RecordingOptions& o, const PlannedFrame&) override {
    uint8_t h[128] = {};
    PutTag(h, "F0HG", 4);
    PutU32LE(h + 16, 128);
    PutU32LE(h + 80, uint32_t(o.width));
    PutU32LE(h + 84, uint32_t(o.height));
    out.Put(h, sizeof h);
  }
  Bytes FrameHeader(const RecordingOptions&, const PlannedFrame& f, uint32_t size) override {
    // Kind 0x0101 marks a key frame, 0 a delta frame and 0x0202 a filler. The extra field tells
    // the reader how many bytes trail the payload.
    return Header(f.key ? 0x0101 : 0, size, f.time, ExtraLength(f));
  }
  // Writes exactly as many 0x3C bytes as FrameHeader announced in the extra field for the same
  // frame.
  Bytes FrameTrailer(const PlannedFrame& f) override { return Filled(ExtraLength(f), 0x3C); }
  void Filler(Output& out, const RecordingOptions&, const PlannedFrame& f) override {
    // An 80-byte size with 4 extra bytes, so the sound block is 84 bytes long and covers both.
    out.Put(Header(0x0202, 80, f.time, 4));
    out.Put(SoundBlock(84, f.number));
  }

 private:
  // 12 trailing bytes for frames numbered 1, 4, 7, … and none for the others: frame 4 gets 12,
  // frame 5 gets 0. The last frame never gets any, even when its number qualifies.
  static uint16_t ExtraLength(const PlannedFrame& f) { return (f.number % 3 == 1 && !f.last) ? 12 : 0; }
  static Bytes Header(uint16_t kind, uint32_t size, uint32_t time, uint16_t extra) {
    Bytes h(16);
    PutU32LE(h.data(), kMarker);
    PutU32LE(h.data() + 4, size);
    PutU32LE(h.data() + 8, time);
    PutU16LE(h.data() + 12, extra);
    PutU16LE(h.data() + 14, kind);
    return h;
  }
};

}  // namespace

// Holds only the garbage rule. Each layout's Check runs its own tests first and ends by calling
// this one.
std::string Layout::Check(const RecordingOptions& o) const {
  if (o.garbage && !HasGarbage()) return "junk between packets is only written for FormatIds 7 and 16";
  return {};
}

// A zero length does nothing. The write that fails still advances offset_, but once failed_ is
// set, later calls neither write nor advance it.
void Output::Put(const uint8_t* data, size_t length) {
  if (failed_ || length == 0) return;
  if (std::fwrite(data, 1, length, file_) != length) failed_ = true;
  offset_ += length;
}

void Output::Zeros(size_t length) {
  // Writes from a shared 4096-byte zero buffer in pieces: 5000 bytes go as 4096 then 904. A length
  // of 0 writes nothing.
  static const uint8_t kZeros[4096] = {};
  while (length > 0) {
    const size_t n = std::min(length, sizeof kZeros);
    Put(kZeros, n);
    length -= n;
  }
}

// Returns nullptr for any FormatId outside this family.
std::unique_ptr<Layout> NewFixedHeaderLayout(int formatId) {
  switch (formatId) {
    case 1: return std::make_unique<Layout1>();
    case 3: return std::make_unique<Layout3>();
    case 4: return std::make_unique<Layout4>();
    case 5: return std::make_unique<Layout5>();
    case 6: return std::make_unique<Layout6>();
    case 7: return std::make_unique<Layout7>();
    case 11: return std::make_unique<Layout11>();
    case 13: return std::make_unique<Layout13>();
    case 14: return std::make_unique<Layout14>();
    case 15: return std::make_unique<Layout15>();
    case 16: return std::make_unique<Layout16>();
    case 18: return std::make_unique<Layout18>();
    case 19: return std::make_unique<Layout19>();
    default: return nullptr;
  }
}

}  // namespace samplegen::layout
