// The further single-layout formats as the writer produces them: each file
// is built whole in memory (some headers give sizes or offsets of what
// follows), with the index a correct reader builds from it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/ByteOrder.h"
#include "player/readers/SingleLayoutFormats.h"
#include "tools/samplegen/LayoutWriter.h"

namespace samplegen::layout {
namespace {

using bytes::PutU16LE;
using bytes::PutU32LE;
using bytes::PutU64LE;

// Stand-in sound data for skipped records: recognisably not video.
Bytes SoundBlock(size_t n, int seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(0x55 ^ (i * 7 + size_t(seed)));
  return b;
}

bool StartsFiller(const RecordingOptions& o, const PlannedFrame& f) { return o.filler && f.number > 0 && f.number % 5 == 3; }

size_t Find(const Bytes& d, std::initializer_list<uint8_t> pattern, size_t from = 0) {
  auto it = std::search(d.begin() + std::ptrdiff_t(std::min(from, d.size())), d.end(), pattern.begin(), pattern.end());
  return size_t(it - d.begin());
}

// The file as it is written, and the frames a reader indexes from it.
// Fields that depend on what follows (sizes, offset tables) are patched in
// once the frames are written, so a large recording never sits in memory.
class FileBuilder {
 public:
  explicit FileBuilder(std::FILE* file) : out_(file) {}
  uint64_t Offset() const { return out_.Offset(); }
  void Put(const Bytes& b) { out_.Put(b); }
  void Put(const uint8_t* p, size_t n) { out_.Put(p, n); }
  void Zeros(size_t n) { out_.Zeros(n); }
  // Written over the bytes at offset when the file is whole.
  void Patch(uint64_t offset, Bytes b) { patches_.emplace_back(offset, std::move(b)); }
  // An index entry for f over the stored bytes at offset (none for a leading
  // delta frame, which a reader drops).
  void Index(const PlannedFrame& f, uint64_t offset, const Bytes& stored, uint32_t time = 0) {
    if (f.leading) return;
    WrittenFrame w;
    w.offset = offset;
    w.size = uint32_t(stored.size());
    w.time = time;
    w.key = f.key;
    w.adler32 = Adler32(stored.data(), stored.size());
    w.sourceIndex = f.sourceIndex;
    index_.push_back(w);
  }
  // Appends the frame's stored bytes and indexes them.
  void Frame(const PlannedFrame& f, const Bytes& stored, uint32_t time = 0) {
    Index(f, Offset(), stored, time);
    Put(stored);
  }
  std::vector<WrittenFrame>& Entries() { return index_; }
  // Applies the patches; false when a write failed.
  bool Finish(std::FILE* file) {
    bool ok = !out_.Failed();
    for (const auto& [offset, b] : patches_)
      ok = ok && std::fseek(file, long(offset), SEEK_SET) == 0 && std::fwrite(b.data(), 1, b.size(), file) == b.size();
    return ok;
  }

 private:
  Output out_;
  std::vector<std::pair<uint64_t, Bytes>> patches_;
  std::vector<WrittenFrame> index_;
};

// Base of the family's layouts: Build writes the whole file; times are 0,
// 40, 80 ... per indexed frame unless the layout sets them.
class WholeFileLayout : public Layout {
 public:
  void FileHeader(Output&, const RecordingOptions&, const PlannedFrame&) override {}
  Bytes FrameHeader(const RecordingOptions&, const PlannedFrame&, uint32_t) override { return {}; }
  bool WriteWholeFile(const RecordingOptions& o, const std::vector<PlannedFrame>& plan, const std::string& path,
                      WrittenRecording& r) override;

 protected:
  virtual void Build(const RecordingOptions& o, const std::vector<PlannedFrame>& plan, FileBuilder& file) = 0;
  virtual bool LayoutSetsTimes() const { return OwnClock(); }
};

bool WholeFileLayout::WriteWholeFile(const RecordingOptions& o, const std::vector<PlannedFrame>& plan,
                                     const std::string& path, WrittenRecording& r) {
  for (const PlannedFrame& f : plan) {
    if (Payload(f).size() > MaxFrameSize()) {
      r.error = "frame " + std::to_string(f.number) + " is too large for FormatId " + std::to_string(o.formatId) +
                "; use a smaller picture or a lower quality";
      return true;
    }
  }
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) {
    r.error = "cannot create " + path;
    return true;
  }
  std::vector<char> buffer(1 << 20);
  std::setvbuf(out, buffer.data(), _IOFBF, buffer.size());
  FileBuilder file(out);
  Build(o, plan, file);
  uint64_t size = file.Offset();
  bool ok = file.Finish(out);
  if (std::fclose(out) != 0) ok = false;
  std::vector<WrittenFrame>& index = file.Entries();
  if (!LayoutSetsTimes())
    for (size_t i = 0; i < index.size(); ++i) index[i].time = uint32_t(40 * i);
  // A last frame cut short is not indexed, nor are the empty entries that
  // share its offset; everything after it goes too.
  if (ok && o.truncateLastFrameBy > 0 && !index.empty() && !plan.back().leading) {
    const uint64_t last = index.back().offset;
    uint32_t frameSize = 0;
    for (const WrittenFrame& w : index)
      if (w.offset == last) frameSize = std::max(frameSize, w.size);
    size = last + frameSize - std::min(o.truncateLastFrameBy, frameSize);
    std::error_code error;
    std::filesystem::resize_file(path, size, error);
    ok = !error;
    while (!index.empty() && index.back().offset == last) index.pop_back();
  }
  if (!ok) {
    r.error = "cannot write " + path;
    return true;
  }
  r.index = std::move(index);
  r.fileSize = size;
  return true;
}

// FormatId 23: a 156-byte archive header, 17-byte record headers, 30 bytes
// before each frame, skipped records of another kind.
class Layout23 final : public WholeFileLayout {
 public:
  bool OwnClock() const override { return false; }
  int32_t CodecKind() const override { return quorbel::kCodecMpeg4; }
  void ReportedSize(const RecordingOptions&, int32_t& w, int32_t& h) const override {
    w = 720;
    h = 576;
  }

 protected:
  void Build(const RecordingOptions& o, const std::vector<PlannedFrame>& plan, FileBuilder& file) override {
    Bytes header(156);
    std::memcpy(header.data(), "Genetec Omnicast Archive v4.10", 30);
    file.Put(header);
    for (const PlannedFrame& f : plan) {
      if (StartsFiller(o, f)) {
        file.Put(RecordHeader(7, 30 + 40));
        file.Put(SoundBlock(70, f.number));
      }
      const Bytes& d = f.encoded->data;
      file.Put(RecordHeader(f.key ? 5 : uint8_t(f.number % 2), uint32_t(30 + d.size())));
      file.Put(Bytes(30, 0x30));
      file.Frame(f, d);
    }
  }

 private:
  static Bytes RecordHeader(uint8_t kind, uint32_t length) {
    Bytes h(17);
    h[12] = kind;
    PutU32LE(h.data() + 13, length);
    return h;
  }
};

// FormatId 28: a tag ("264D", "AVDE", "JUFE") and a short header, or records
// from offset 0; key frames behind one marker and 8 more header bytes, delta
// frames behind the other; junk words between records.
class Layout28 final : public WholeFileLayout {
 public:
  bool OwnClock() const override { return false; }
  int32_t CodecKind() const override { return quorbel::kCodecH264; }
  std::string Check(const RecordingOptions& o) const override {
    const std::string& t = o.format28Tag;
    if (t != "264D" && t != "AVDE" && t != "JUFE" && t != "FC" && t != "FD")
      return "FormatId 28 tags are 264D, AVDE, JUFE, FC and FD";
    if (t == "FD" && o.leadingDeltaFrames < 1)
      return "a FormatId 28 file that begins 00 00 01 FD begins with a delta frame: ask for leading delta frames";
    if (o.width % 2 || o.height % 2) return "FormatId 28 (H.264) needs an even picture size";
    return WholeFileLayout::Check(o);
  }
  void ReportedSize(const RecordingOptions& o, int32_t& w, int32_t& h) const override {
    const std::string& t = o.format28Tag;
    w = t == "AVDE" ? 352 : (t == "264D" || t == "JUFE") ? 704 : 0;
    h = t == "AVDE" ? 288 : (t == "264D" || t == "JUFE") ? 576 : 0;
  }

 protected:
  void Build(const RecordingOptions& o, const std::vector<PlannedFrame>& plan, FileBuilder& file) override {
    const bool keyIsFD = o.format28Tag == "AVDE";
    if (o.format28Tag.size() == 4) {
      Bytes header(32, 0x11);  // after the tag: no marker in the header
      std::memcpy(header.data(), o.format28Tag.data(), 4);
      file.Put(header);
    }
    for (const PlannedFrame& f : plan) {
      if (StartsFiller(o, f)) file.Put(Bytes(8, 0xEE));  // two words passed over
      const Bytes& d = f.encoded->data;
      const uint8_t marker = (f.key == keyIsFD) ? 0xFD : 0xFC;
      const uint8_t m[4] = {0, 0, 1, marker};
      file.Put(m, 4);
      if (f.key) {
        Bytes extra(8);
        PutU32LE(extra.data(), uint32_t(f.number));
        PutU32LE(extra.data() + 4, f.time);
        file.Put(extra);
      }
      uint8_t length[4];
      PutU32LE(length, uint32_t(d.size()));
      file.Put(length, 4);
      file.Frame(f, d);
    }
  }
};

// FormatId 31: "UNIONSOFT" header, a record pointing at the first packet,
// 12-byte packet headers with the frame's duration. With "XVID" in the header
// the packets hold whole frames; otherwise a vendor prefix of 24 (key) or 20
// (delta) bytes comes first. Key frames carry a damaged object header at 10
// that the reader replaces.
class Layout31 final : public WholeFileLayout {
 public:
  bool OwnClock() const override { return false; }
  int32_t CodecKind() const override { return quorbel::kCodecMpeg4Xvid; }

 protected:
  bool LayoutSetsTimes() const override { return true; }
  void Build(const RecordingOptions& o, const std::vector<PlannedFrame>& plan, FileBuilder& file) override {
    constexpr uint32_t kFirstPacket = 144;
    Bytes header(kFirstPacket);
    std::memcpy(header.data(), "UNIONSOFT", 9);
    std::memcpy(header.data() + 76, o.format31XvidTag ? "XVID" : "UNSF", 4);
    PutU16LE(header.data() + 80, uint16_t(o.width));
    PutU16LE(header.data() + 82, uint16_t(o.height));
    PutU32LE(header.data() + 124, kFirstPacket);
    file.Put(header);
    uint32_t clock = 0;
    for (const PlannedFrame& f : plan) {
      if (StartsFiller(o, f)) {
        file.Put(PacketHeader(2, 32, 0));
        file.Put(SoundBlock(32, f.number));
      }
      const Bytes stored = f.key ? WithDamagedObjectHeader(f.encoded->data) : f.encoded->data;
      const uint32_t prefix = o.format31XvidTag ? 0 : f.key ? 24 : 20;
      // Now and then a packet without a duration: the reader counts 40 ms.
      const uint32_t duration = o.format31XvidTag ? 40 : f.number % 7 == 5 ? 0 : o.frameIntervalMs;
      file.Put(PacketHeader(f.key ? 1 : 0, uint32_t(prefix + stored.size()), duration));
      file.Put(Bytes(prefix, 0x31));
      file.Frame(f, stored, clock);
      if (!f.leading) clock += duration != 0 ? duration : 40;
    }
  }

 private:
  static Bytes PacketHeader(uint32_t kind, uint32_t length, uint32_t duration) {
    Bytes h(12);
    PutU32LE(h.data(), kind);
    PutU32LE(h.data() + 4, length);
    PutU32LE(h.data() + 8, duration);
    return h;
  }
  // Sequence and visual object headers (10 bytes), 19 bytes where the
  // reader puts its object header, then the encoder's own object layer and
  // picture: the second object layer header decides the picture size.
  static Bytes WithDamagedObjectHeader(const Bytes& d) {
    static const uint8_t kStart[10] = {0, 0, 1, 0xB0, 0x01, 0, 0, 1, 0xB5, 0x09};
    const size_t layer = Find(d, {0, 0, 1, 0x20});
    Bytes out(kStart, kStart + 10);
    out.resize(10 + sizeof quorbel::kFormat31ObjectHeader, 0xFF);
    out.insert(out.end(), d.begin() + std::ptrdiff_t(std::min(layer, d.size())), d.end());
    return out;
  }
};

// FormatId 34: "HikDec" header with the end of the chunk data, a "00hc"
// chunk with the "4HKH" picture header, "00db" key frames, "00dc" delta
// frames of which every third goes on in a second "00dc" chunk, "00wb" sound.
class Layout34 final : public WholeFileLayout {
 public:
  bool OwnClock() const override { return false; }
  int32_t CodecKind() const override { return quorbel::kCodecDycHik; }
  Codec EncoderCodec() const override { return Codec::H264; }
  std::string Check(const RecordingOptions& o) const override {
    if (o.width % 2 || o.height % 2) return "FormatId 34 (H.264) needs an even picture size";
    return WholeFileLayout::Check(o);
  }

 protected:
  void Build(const RecordingOptions& o, const std::vector<PlannedFrame>& plan, FileBuilder& file) override {
    Bytes header(168);
    std::memcpy(header.data() + 36, "HikDec", 6);
    file.Put(header);
    Bytes pictureHeader(40);
    std::memcpy(pictureHeader.data(), "4HKH", 4);
    PutU16LE(pictureHeader.data() + 28, uint16_t(o.width));
    PutU16LE(pictureHeader.data() + 30, uint16_t(o.height));
    file.Put(ChunkHeader("00hc", 40));
    file.Put(pictureHeader);
    for (const PlannedFrame& f : plan) {
      if (StartsFiller(o, f)) {
        file.Put(ChunkHeader("00wb", 80));
        file.Put(SoundBlock(80, f.number));
      }
      const Bytes& d = f.encoded->data;
      if (f.key) {
        Bytes chunk = ChunkHeader("00db", uint32_t(d.size()));
        chunk.insert(chunk.end(), d.begin(), d.end());
        file.Frame(f, chunk);
        continue;
      }
      // A delta picture's first chunk begins with the uint32 1; a
      // continuation never does.
      size_t split = f.number % 3 == 1 && d.size() >= 16 ? d.size() / 2 : d.size();
      while (split < d.size() && d.size() - split >= 4 && bytes::U32LE(&d[split]) == 1) ++split;
      Bytes picture = ChunkHeader("00dc", uint32_t(4 + split));
      const uint8_t one[4] = {1, 0, 0, 0};
      picture.insert(picture.end(), one, one + 4);
      picture.insert(picture.end(), d.begin(), d.begin() + std::ptrdiff_t(split));
      const bool continued = split < d.size();
      if (continued) {
        const Bytes next = ChunkHeader("00dc", uint32_t(d.size() - split));
        picture.insert(picture.end(), next.begin(), next.end());
        picture.insert(picture.end(), d.begin() + std::ptrdiff_t(split), d.end());
      }
      const uint64_t start = file.Offset();
      file.Frame(f, picture);
      if (continued) file.Index(f, start, Bytes{});
    }
    // Counters that agree: (frames + 0) = (end + 8 x frames - end) / 8.
    const uint32_t end = uint32_t(file.Offset()), n = uint32_t(plan.size());
    Bytes counters(16);
    PutU32LE(counters.data(), n);
    PutU32LE(counters.data() + 8, end);
    PutU32LE(counters.data() + 12, end + 8 * n);
    file.Patch(112, counters);
  }

 private:
  static Bytes ChunkHeader(const char* id, uint32_t length) {
    Bytes h(12);
    std::memcpy(h.data(), id, 4);
    PutU32LE(h.data() + 4, length);
    return h;
  }
};

// FormatId 38: 512-byte header, video chunks with a 32-byte header ("H264"
// and the size, or the size alone) and a microsecond clock, sound and "09dc"
// chunks with a 16-byte header, data padded to 8 bytes; a sound chunk ends
// the file.
class Layout38 final : public WholeFileLayout {
 public:
  bool OwnClock() const override { return false; }
  int32_t CodecKind() const override { return quorbel::kCodecH264; }
  void ReportedSize(const RecordingOptions&, int32_t& w, int32_t& h) const override { w = h = 0; }
  std::string Check(const RecordingOptions& o) const override {
    if (o.width % 2 || o.height % 2) return "FormatId 38 (H.264) needs an even picture size";
    return WholeFileLayout::Check(o);
  }

 protected:
  bool LayoutSetsTimes() const override { return true; }
  void Build(const RecordingOptions& o, const std::vector<PlannedFrame>& plan, FileBuilder& file) override {
    Bytes header(512);
    PutU32LE(header.data(), 0x12345678);
    file.Put(header);
    bool haveFirst = false;
    uint32_t firstTime = 0;
    for (const PlannedFrame& f : plan) {
      if (StartsFiller(o, f)) {
        Other(file, "01wb", SoundBlock(61, f.number));
        Other(file, "09dc", Bytes(12, 0x09));
      }
      const Bytes& d = f.encoded->data;
      Bytes h(32);
      std::memcpy(h.data(), f.key ? "00dc" : "01dc", 4);
      if (o.format38CodecTag) {
        std::memcpy(h.data() + 4, "H264", 4);
        PutU32LE(h.data() + 8, uint32_t(d.size()));
      } else {
        PutU32LE(h.data() + 4, uint32_t(d.size()));
      }
      // Microseconds with a remainder the reader drops.
      PutU64LE(h.data() + 16, uint64_t(f.time) * 1000 + 250);
      file.Put(h);
      if (!f.leading && !haveFirst) {
        haveFirst = true;
        firstTime = f.time;
      }
      file.Frame(f, d, f.time - firstTime);
      file.Zeros(Padding(d.size()));
    }
    Other(file, "01wb", SoundBlock(16, 0));
  }

 private:
  static size_t Padding(size_t n) { return (8 - n % 8) % 8; }
  static void Other(FileBuilder& file, const char* id, const Bytes& data) {
    Bytes h(16);
    std::memcpy(h.data(), id, 4);
    PutU32LE(h.data() + 4, uint32_t(data.size()));
    file.Put(h);
    file.Put(data);
    file.Zeros(Padding(data.size()));
  }
};

// FormatId 39: a 64 KiB table of offsets (kind in the top four bits), frames
// behind 64-byte headers after it, sound records the table marks with
// another kind. Key frames carry their own parameter sets after the ones the
// reader puts in front.
class Layout39 final : public WholeFileLayout {
 public:
  static constexpr size_t kTable = 0x10000;
  bool OwnClock() const override { return false; }
  int32_t CodecKind() const override { return quorbel::kCodecH264; }
  uint64_t MaxFrameSize() const override { return 0xFFFF; }
  std::string Check(const RecordingOptions& o) const override {
    if (o.width % 16 || o.height % 16 || o.width > 255 * 16 || o.height > 255 * 16)
      return "FormatId 39 needs a picture size in multiples of 16";
    if (o.leadingDeltaFrames + o.frames + o.frames / 5 + 1 >= int(kTable / 4))
      return "FormatId 39 holds at most 16383 table entries";
    return WholeFileLayout::Check(o);
  }

 protected:
  void Build(const RecordingOptions& o, const std::vector<PlannedFrame>& plan, FileBuilder& file) override {
    Bytes table(kTable);
    file.Put(table);
    size_t entry = 0;
    auto record = [&](uint32_t kind, const Bytes& data) {
      PutU32LE(&table[4 * entry++], kind << 28 | uint32_t(file.Offset()));
      Bytes h(64);
      PutU16LE(h.data(), uint16_t(data.size()));
      h[4] = uint8_t(o.height / 16);
      h[5] = uint8_t(o.width / 16);
      file.Put(h);
    };
    for (const PlannedFrame& f : plan) {
      if (StartsFiller(o, f)) {
        const Bytes sound = SoundBlock(48, f.number);
        record(0x4, sound);
        file.Put(sound);
      }
      record(f.key ? 0xC : 0x8, f.encoded->data);
      file.Frame(f, f.encoded->data);
    }
    file.Patch(0, table);
  }
};

// FormatId 46: "LAUNCHDIGITAL" header, 28-byte frame headers with the time,
// 60 more header bytes before key frames, trailing bytes after some frames,
// records of another kind.
class Layout46 final : public WholeFileLayout {
 public:
  bool OwnClock() const override { return true; }
  int32_t CodecKind() const override { return quorbel::kCodecH264; }
  std::string Check(const RecordingOptions& o) const override {
    if (o.width % 2 || o.height % 2) return "FormatId 46 (H.264) needs an even picture size";
    return WholeFileLayout::Check(o);
  }

 protected:
  void Build(const RecordingOptions& o, const std::vector<PlannedFrame>& plan, FileBuilder& file) override {
    Bytes header(60);
    std::memcpy(header.data(), "LAUNCHDIGITAL", 13);
    std::memcpy(header.data() + 20, "H264", 4);
    PutU16LE(header.data() + 28, uint16_t(o.width));
    PutU16LE(header.data() + 30, uint16_t(o.height));
    file.Put(header);
    for (const PlannedFrame& f : plan) {
      if (StartsFiller(o, f)) {
        file.Put(Header(f.time, 7, 36, 0));
        file.Put(SoundBlock(36, f.number));
      }
      const Bytes& d = f.encoded->data;
      const uint16_t trailing = f.number % 3 == 2 ? 6 : 0;
      file.Put(Header(f.time, f.key ? 33 : 2, uint32_t(d.size()), trailing));
      if (f.key) file.Put(Bytes(60, 0x46));
      file.Frame(f, d, f.time);
      file.Put(Bytes(trailing, 0x7E));
    }
  }

 private:
  static Bytes Header(uint32_t time, uint32_t kind, uint32_t size, uint16_t trailing) {
    Bytes h(28);
    h[2] = 1;
    h[3] = 0xB3;
    PutU32LE(h.data() + 4, time);
    PutU32LE(h.data() + 12, kind);
    PutU32LE(h.data() + 20, size);
    PutU16LE(h.data() + 24, trailing);
    return h;
  }
};

// FormatId 47: "LVFF" header with a stream record at 1032, 16-byte frame
// headers from 2056 (length + 8, time, kind), records of another kind, and
// the end marker after the last frame.
class Layout47 final : public WholeFileLayout {
 public:
  bool OwnClock() const override { return true; }
  int32_t CodecKind() const override { return quorbel::kCodecH264; }
  std::string Check(const RecordingOptions& o) const override {
    if (o.width % 2 || o.height % 2) return "FormatId 47 (H.264) needs an even picture size";
    return WholeFileLayout::Check(o);
  }

 protected:
  void Build(const RecordingOptions& o, const std::vector<PlannedFrame>& plan, FileBuilder& file) override {
    Bytes header(2056);
    std::memcpy(header.data(), "LVFF", 4);
    std::memcpy(header.data() + 80, "lvf video stream", 16);
    PutU32LE(header.data() + 1032 + 12, uint32_t(o.width));
    PutU32LE(header.data() + 1032 + 16, uint32_t(o.height));
    file.Put(header);
    for (const PlannedFrame& f : plan) {
      if (StartsFiller(o, f)) {
        file.Put(Header(36 + 8, f.time, 49));
        file.Put(SoundBlock(36, f.number));
      }
      const Bytes& d = f.encoded->data;
      file.Put(Header(uint32_t(d.size() + 8), f.time, f.key ? 17 : 33));
      file.Frame(f, d, f.time);
    }
    file.Put(Header(0xFFFFFFFF, 0, 0));
  }

 private:
  static Bytes Header(uint32_t lengthField, uint32_t time, uint8_t kind) {
    Bytes h(16);
    PutU32LE(h.data() + 4, lengthField);
    PutU32LE(h.data() + 8, time);
    h[13] = kind;
    return h;
  }
};

}  // namespace

std::unique_ptr<Layout> NewSingleLayoutLayout(int formatId) {
  switch (formatId) {
    case 23: return std::make_unique<Layout23>();
    case 28: return std::make_unique<Layout28>();
    case 31: return std::make_unique<Layout31>();
    case 34: return std::make_unique<Layout34>();
    case 38: return std::make_unique<Layout38>();
    case 39: return std::make_unique<Layout39>();
    case 46: return std::make_unique<Layout46>();
    case 47: return std::make_unique<Layout47>();
    default: return nullptr;
  }
}

}  // namespace samplegen::layout
