// The layouts read by makers' decoder libraries, one class per FormatId. They
// wrap real MPEG-4 (HBPlaySDK) or H.264 (every other maker's library) in the
// makers' frame forms. A frame may span several records (FormatId 43) and be
// followed by empty filler entries (FormatIds 20 and 35), so these layouts
// build the whole file and list the index themselves.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/ByteOrder.h"
#include "tools/samplegen/LayoutWriter.h"

namespace samplegen::layout {
namespace {

using bytes::PutU16LE;
using bytes::PutU32LE;

// Where the reader's entry for a frame lies in the file.
struct EntrySpan {
  uint64_t offset = 0;
  uint64_t size = 0;
};

void Append(Bytes& file, const uint8_t* data, size_t length) { file.insert(file.end(), data, data + length); }
void Append(Bytes& file, const Bytes& data) { Append(file, data.data(), data.size()); }
// Text at a place already in the file.
void PutTag(Bytes& file, size_t at, const char* tag) { std::memcpy(file.data() + at, tag, std::strlen(tag)); }

// Sound or other data the readers step over: recognisably not video.
Bytes OtherData(size_t n, int seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(0x55 ^ (i * 7 + size_t(seed)));
  return b;
}

// The 12-byte maker frame header (marker, payload size, 0).
void AppendMakerHeader(Bytes& file, uint8_t marker, uint32_t payloadSize) {
  uint8_t h[12] = {0, 0, 1, marker};
  PutU32LE(h + 4, payloadSize);
  Append(file, h, sizeof h);
}

class MakerLayout : public Layout {
 public:
  bool OwnClock() const override { return false; }
  Codec EncoderCodec() const override { return CodecKind() == quorbel::kCodecHbPlaySdk ? Codec::MPEG4 : Codec::H264; }
  // Unused: WriteWholeFile writes everything.
  void FileHeader(Output&, const RecordingOptions&, const PlannedFrame&) override {}
  Bytes FrameHeader(const RecordingOptions&, const PlannedFrame&, uint32_t) override { return {}; }

  bool WriteWholeFile(const RecordingOptions& o, const std::vector<PlannedFrame>& plan, const std::string& path,
                      WrittenRecording& r) final {
    Bytes file;
    Start(file, o);
    uint32_t clock = 0;
    auto add = [&](uint64_t offset, uint64_t size, uint32_t time, bool key, int source) {
      WrittenFrame w;
      w.offset = offset;
      w.size = uint32_t(size);
      w.time = time;
      w.key = key;
      w.adler32 = Adler32(file.data() + offset, size);
      w.sourceIndex = source;
      r.index.push_back(w);
    };
    for (const PlannedFrame& f : plan) {
      if (f.number > 0 && o.filler && f.number % 5 == 3) AppendOther(file, o, f);
      if (f.encoded->data.size() > MaxFrameSize()) {
        r.error = "frame " + std::to_string(f.number) + " of " + std::to_string(f.encoded->data.size()) +
                  " bytes is too large for FormatId " + std::to_string(o.formatId) +
                  "; use a smaller picture or a lower quality";
        return true;
      }
      const EntrySpan e = AppendFrame(file, o, f);
      if (f.last && o.truncateLastFrameBy > 0) {
        // The frame's bytes end every record, so the cut falls in the frame.
        file.resize(file.size() - std::min<uint64_t>(o.truncateLastFrameBy, e.size));
        continue;
      }
      if (f.leading) continue;
      add(e.offset, e.size, OwnClock() ? f.time : clock, f.key, f.sourceIndex);
      clock += SyntheticStep();
      for (int i = 0; !f.key && i < FillersAfterDelta(o); ++i) {
        add(e.offset + e.size, 0, clock, false, f.sourceIndex);
        clock += SyntheticStep();
      }
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    const bool written = out && std::fwrite(file.data(), 1, file.size(), out) == file.size();
    if ((out && std::fclose(out) != 0) || !written) {
      r.error = "cannot write " + path;
      return true;
    }
    r.fileSize = file.size();
    return true;
  }

 protected:
  virtual void Start(Bytes& file, const RecordingOptions& o) = 0;
  virtual EntrySpan AppendFrame(Bytes& file, const RecordingOptions& o, const PlannedFrame& f) = 0;
  // A record the reader steps over.
  virtual void AppendOther(Bytes& file, const RecordingOptions& o, const PlannedFrame& f) = 0;
  virtual int FillersAfterDelta(const RecordingOptions&) const { return 0; }
  virtual uint32_t SyntheticStep() const { return 40; }
};

// FormatId 20: "TCFF" header naming the decoder; 15-byte packet headers with
// a 20-bit length (data + 8) and an 8-byte extension before the frame.
class Layout20 final : public MakerLayout {
 public:
  void Choose(const RecordingOptions& o) override { dycHik_ = o.dycHikHeader; }
  uint64_t HeaderBeforeFrame(const RecordingOptions&) override { return 15 + 8; }  // with the extension
  uint64_t HeaderLength(const RecordingOptions&) override { return 15; }
  int32_t CodecKind() const override { return dycHik_ ? quorbel::kCodecDycHik : quorbel::kCodecHbPlaySdk; }
  void ReportedSize(const RecordingOptions&, int32_t& w, int32_t& h) const override { w = 352, h = 288; }
  uint64_t MaxFrameSize() const override { return 0xFFFFF - 16; }

 protected:
  void Start(Bytes& file, const RecordingOptions&) override {
    file.assign(640, 0);
    file[0] = 0, file[1] = 0, file[2] = 1, file[3] = 0xF0;
    PutTag(file, 4, "TCFF");
    PutTag(file, 35, dycHik_ ? "4HKH" : "HBGKBMWH");
  }
  EntrySpan AppendFrame(Bytes& file, const RecordingOptions&, const PlannedFrame& f) override {
    const Bytes& data = f.encoded->data;
    Packet(file, f.key ? 4 : 8, uint32_t(data.size()) + 16);
    Append(file, OtherData(8, f.number));  // header extension
    const uint64_t at = file.size();
    Append(file, data);
    return {at, data.size()};
  }
  void AppendOther(Bytes& file, const RecordingOptions&, const PlannedFrame& f) override {
    Packet(file, 2, 8 + 100);
    Append(file, OtherData(100, f.number));
  }
  int FillersAfterDelta(const RecordingOptions&) const override { return dycHik_ ? 2 : 0; }

 private:
  static void Packet(Bytes& file, uint8_t kind, uint32_t length) {
    uint8_t h[15] = {0, 0, 1, 0xF1};
    h[4] = uint8_t(length >> 12);
    h[5] = uint8_t(length >> 4);
    h[6] = uint8_t((length & 0xF) << 4);
    h[7] = kind;
    Append(file, h, sizeof h);
  }
  bool dycHik_ = false;
};

// FormatId 25: "HHDV" header; 44-byte H.264 frame headers (long variant) or
// the maker frame form (short variant, 352 x 288 or 704 x 576 only, since
// the file states only a resolution code).
class Layout25 final : public MakerLayout {
 public:
  void Choose(const RecordingOptions& o) override { short_ = o.makerFrameHeaders; }
  // The short variant's entry starts with its header.
  uint64_t HeaderBeforeFrame(const RecordingOptions&) override { return short_ ? 0 : 44; }
  uint64_t HeaderLength(const RecordingOptions&) override { return short_ ? 12 : 44; }
  bool OwnClock() const override { return !short_; }
  int32_t CodecKind() const override { return short_ ? quorbel::kCodecHh5kDecoder : quorbel::kCodecH264; }
  void ReportedSize(const RecordingOptions& o, int32_t& w, int32_t& h) const override {
    w = o.width, h = o.height;
    if (short_ && Code(o) == kUnknownSize) w = h = 0;
  }
  std::string Check(const RecordingOptions& o) const override {
    if (short_ && Code(o) == kUnknownSize)
      return "the short variant of FormatId 25 takes only 352 x 288 or 704 x 576 pictures";
    return MakerLayout::Check(o);
  }

 protected:
  static constexpr uint8_t kUnknownSize = 1;
  static uint8_t Code(const RecordingOptions& o) {
    if (o.width == 704 && o.height == 576) return 0;
    if (o.width == 352 && o.height == 288) return 2;
    return kUnknownSize;
  }
  void Start(Bytes& file, const RecordingOptions& o) override {
    file.assign(16, 0);
    PutTag(file, 0, "HHDV");
    file[4] = Code(o);
  }
  EntrySpan AppendFrame(Bytes& file, const RecordingOptions& o, const PlannedFrame& f) override {
    const Bytes& data = f.encoded->data;
    const uint8_t marker = f.key ? 0x0E : 0x0B;
    const uint64_t header = file.size();
    if (short_) {
      AppendMakerHeader(file, marker, uint32_t(data.size()));
      Append(file, data);
      return {header, data.size() + 12};
    }
    LongHeader(file, o, marker, uint32_t(data.size()), f.time);
    Append(file, data);
    return {header + 44, data.size()};
  }
  void AppendOther(Bytes& file, const RecordingOptions& o, const PlannedFrame& f) override {
    if (short_)
      AppendMakerHeader(file, 0x0D, 64);
    else
      LongHeader(file, o, 0x0D, 64, f.time);
    Append(file, OtherData(64, f.number));
  }

 private:
  static void LongHeader(Bytes& file, const RecordingOptions& o, uint8_t marker, uint32_t size, uint32_t time) {
    uint8_t h[44] = {0, 0, 1, marker};
    PutU32LE(h + 4, size + 32);
    PutU32LE(h + 12, 0x06070809);
    PutU16LE(h + 22, uint16_t(o.width));
    PutU16LE(h + 24, uint16_t(o.height));
    PutU32LE(h + 36, time);
    PutU32LE(h + 40, 0x0A0B0C0D);
    Append(file, h, sizeof h);
  }
  bool short_ = false;
};

// FormatId 35: "XFHK" / "4HKH" header with the picture size; 10-byte frame
// headers whose length includes the header.
class Layout35 final : public MakerLayout {
 public:
  uint64_t HeaderBeforeFrame(const RecordingOptions&) override { return 10; }
  int32_t CodecKind() const override { return quorbel::kCodecDycHik; }

 protected:
  void Start(Bytes& file, const RecordingOptions& o) override {
    file.assign(310, 0);
    PutTag(file, 189, "XFHK");
    PutTag(file, 214, "4HKH");
    PutU16LE(file.data() + 242, uint16_t(o.width));
    PutU16LE(file.data() + 244, uint16_t(o.height));
    PutU32LE(file.data() + 306, 310);
  }
  EntrySpan AppendFrame(Bytes& file, const RecordingOptions&, const PlannedFrame& f) override {
    const Bytes& data = f.encoded->data;
    Header(file, f.key ? 0x0A : 0x0C, uint32_t(data.size()));
    const uint64_t at = file.size();
    Append(file, data);
    return {at, data.size()};
  }
  void AppendOther(Bytes& file, const RecordingOptions&, const PlannedFrame& f) override {
    Header(file, 0x0B, 80);
    Append(file, OtherData(80, f.number));
  }
  int FillersAfterDelta(const RecordingOptions&) const override { return 2; }

 private:
  static void Header(Bytes& file, uint8_t kind, uint32_t size) {
    uint8_t h[10] = {0x01};
    PutU32LE(h + 1, size + 10);
    h[5] = kind;
    Append(file, h, sizeof h);
  }
};

// FormatId 43: "KAERH.264", then the H.264 frames cut into packets behind
// 12-byte headers (frame number, video flag, length); 80 ms per frame.
class Layout43 final : public MakerLayout {
 public:
  static constexpr size_t kPacketPayload = 1024;
  int32_t CodecKind() const override { return quorbel::kCodecHi264; }
  void ReportedSize(const RecordingOptions&, int32_t& w, int32_t& h) const override { w = h = 0; }

 protected:
  void Start(Bytes& file, const RecordingOptions&) override { Append(file, Bytes{'K', 'A', 'E', 'R', 'H', '.', '2', '6', '4'}); }
  EntrySpan AppendFrame(Bytes& file, const RecordingOptions&, const PlannedFrame& f) override {
    Bytes data = f.encoded->data;
    // The reader tells frames by the first NAL header: 0x67 (sequence
    // parameter set) starts a key frame, 0x61 a delta frame. Our encoder marks
    // delta slices with a lower reference priority; any non-zero priority
    // decodes the same.
    if (!f.key && data.size() > 4 && (data[4] & 0x1F) == 1) data[4] = 0x61;
    const uint64_t at = file.size();
    for (size_t done = 0; done < data.size();) {
      const size_t n = std::min(kPacketPayload, data.size() - done);
      Packet(file, uint16_t(f.number + 1), false, data.data() + done, n);
      done += n;
    }
    return {at, file.size() - at};
  }
  void AppendOther(Bytes& file, const RecordingOptions&, const PlannedFrame& f) override {
    const Bytes other = OtherData(160, f.number);
    Packet(file, uint16_t(f.number + 1), true, other.data(), other.size());
  }
  uint32_t SyntheticStep() const override { return 80; }

 private:
  static void Packet(Bytes& file, uint16_t number, bool notVideo, const uint8_t* data, size_t n) {
    uint8_t h[12] = {};
    PutU16LE(h, number);
    h[9] = notVideo ? 1 : 0;
    PutU16LE(h + 10, uint16_t(n));
    Append(file, h, sizeof h);
    Append(file, data, n);
  }
};

// FormatId 49: 24-byte headers marked 0xA0A46801, bare payloads; an
// information record without picture size comes first.
class Layout49 final : public MakerLayout {
 public:
  uint64_t HeaderBeforeFrame(const RecordingOptions&) override { return 24; }
  bool OwnClock() const override { return true; }
  int32_t CodecKind() const override { return quorbel::kCodecHh5kDecoder; }

 protected:
  void Start(Bytes& file, const RecordingOptions&) override {
    Header(file, 0, 0, 0x200, 0, 32);
    Append(file, OtherData(32, 0));
  }
  EntrySpan AppendFrame(Bytes& file, const RecordingOptions& o, const PlannedFrame& f) override {
    const Bytes& data = f.encoded->data;
    Header(file, o.width, o.height, f.key ? 0 : 0x100, f.time, uint32_t(data.size()));
    const uint64_t at = file.size();
    Append(file, data);
    return {at, data.size()};
  }
  void AppendOther(Bytes& file, const RecordingOptions& o, const PlannedFrame& f) override {
    Header(file, o.width, o.height, 0x300, f.time, 48);
    Append(file, OtherData(48, f.number));
  }

 private:
  static void Header(Bytes& file, int w, int h, uint32_t kind, uint32_t time, uint32_t size) {
    uint8_t b[24] = {};
    PutU32LE(b, 0xA0A46801);
    PutU16LE(b + 4, uint16_t(w));
    PutU16LE(b + 6, uint16_t(h));
    PutU32LE(b + 8, kind);
    PutU32LE(b + 12, time);
    PutU32LE(b + 20, size);
    Append(file, b, sizeof b);
  }
};

// FormatId 50: 32-byte headers with 00 00 01 68 at 12 and a 16-bit payload
// size; video headers carry 0x0102 at 16. An information record comes first.
class Layout50 final : public MakerLayout {
 public:
  uint64_t HeaderBeforeFrame(const RecordingOptions&) override { return 32; }
  bool OwnClock() const override { return true; }
  int32_t CodecKind() const override { return quorbel::kCodecHh5kDecoder; }
  uint64_t MaxFrameSize() const override { return 0xFFFF; }

 protected:
  void Start(Bytes& file, const RecordingOptions&) override {
    Header(file, 0, 0, 1, 0, 0x0201, 32);
    Append(file, OtherData(32, 0));
  }
  EntrySpan AppendFrame(Bytes& file, const RecordingOptions& o, const PlannedFrame& f) override {
    const Bytes& data = f.encoded->data;
    Header(file, o.width, o.height, f.key ? 7 : 23, f.time, 0x0102, uint16_t(data.size()));
    const uint64_t at = file.size();
    Append(file, data);
    return {at, data.size()};
  }
  void AppendOther(Bytes& file, const RecordingOptions&, const PlannedFrame& f) override {
    Header(file, 0, 0, 1, f.time, 0x0201, 40);
    Append(file, OtherData(40, f.number));
  }

 private:
  static void Header(Bytes& file, int w, int h, uint8_t kind, uint32_t time, uint16_t tag, uint16_t size) {
    uint8_t b[32] = {};
    PutU16LE(b, uint16_t(w));
    PutU16LE(b + 2, uint16_t(h));
    PutU16LE(b + 4, size);
    b[7] = kind;
    PutU32LE(b + 8, time);
    b[14] = 1, b[15] = 0x68;
    PutU16LE(b + 16, tag);
    Append(file, b, sizeof b);
  }
};

// FormatId 51: a 99-byte file header, then 36-byte headers whose last 12
// bytes are the maker frame form.
class Layout51 final : public MakerLayout {
 public:
  // The entry starts with the maker frame form at 24 of the 36-byte header.
  uint64_t HeaderBeforeFrame(const RecordingOptions&) override { return 24; }
  uint64_t HeaderLength(const RecordingOptions&) override { return 36; }
  bool OwnClock() const override { return true; }
  int32_t CodecKind() const override { return quorbel::kCodecHh5kDecoder; }

 protected:
  void Start(Bytes& file, const RecordingOptions&) override {
    file.assign(99, 0);
    PutTag(file, 0, "RECORDER");
  }
  EntrySpan AppendFrame(Bytes& file, const RecordingOptions& o, const PlannedFrame& f) override {
    const Bytes& data = f.encoded->data;
    const uint64_t at = Header(file, o, f.key ? 0x0E : 0x0B, f.time, uint32_t(data.size()));
    Append(file, data);
    return {at, data.size() + 12};
  }
  void AppendOther(Bytes& file, const RecordingOptions& o, const PlannedFrame& f) override {
    Header(file, o, 0x0D, f.time, 56);
    Append(file, OtherData(56, f.number));
  }

 private:
  // Returns where the maker frame form starts.
  static uint64_t Header(Bytes& file, const RecordingOptions& o, uint8_t marker, uint32_t time, uint32_t size) {
    uint8_t b[24] = {};
    PutU16LE(b, uint16_t(o.width));
    PutU16LE(b + 2, uint16_t(o.height));
    PutU32LE(b + 16, time);
    Append(file, b, sizeof b);
    const uint64_t at = file.size();
    AppendMakerHeader(file, marker, size);
    return at;
  }
};

}  // namespace

std::unique_ptr<Layout> NewMakerDecoderLayout(int formatId) {
  switch (formatId) {
    case 20: return std::make_unique<Layout20>();
    case 25: return std::make_unique<Layout25>();
    case 35: return std::make_unique<Layout35>();
    case 43: return std::make_unique<Layout43>();
    case 49: return std::make_unique<Layout49>();
    case 50: return std::make_unique<Layout50>();
    case 51: return std::make_unique<Layout51>();
    default: return nullptr;
  }
}

}  // namespace samplegen::layout
