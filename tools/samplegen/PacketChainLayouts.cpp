// The packet-chain and frame-table layouts as the writer produces them. Each
// is written whole: a table names the frames' places, so it is written after
// them and the header fields that point at it are filled in at the end; a
// chain of packets cuts each frame into pieces.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/ByteOrder.h"
#include "tools/samplegen/LayoutWriter.h"

namespace samplegen::layout {
namespace {

using bytes::PutU32LE;

// Stand-in sound data for skipped records: recognisably not video, and never
// two zero bytes in a row, so no start code.
Bytes SoundBlock(size_t n, int seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(0x55 ^ (i * 7 + size_t(seed)));
  return b;
}

// Position of the start code 00 00 01 code in data, or data.size().
size_t FindStartCode(const Bytes& data, uint8_t code) {
  const uint8_t pattern[4] = {0, 0, 1, code};
  return size_t(std::search(data.begin(), data.end(), pattern, pattern + 4) - data.begin());
}

// A key frame from its video object start (00 00 01 00) on, without the
// sequence headers before it: the layouts whose readers know key frames by
// their first bytes.
Bytes FromObjectStart(const PlannedFrame& f) {
  const Bytes& d = f.encoded->data;
  if (!f.key) return d;
  const size_t at = FindStartCode(d, 0x00);
  return Bytes(d.begin() + std::ptrdiff_t(at == d.size() ? 0 : at), d.end());
}

bool FillerBefore(const RecordingOptions& o, const PlannedFrame& f) {
  return o.filler && f.number > 0 && f.number % 5 == 3;
}

// Bytes of the frame actually written: the last frame loses o.truncateLastFrameBy.
size_t WrittenLength(const RecordingOptions& o, const PlannedFrame& f, size_t length) {
  return f.last ? length - std::min<size_t>(o.truncateLastFrameBy, length) : length;
}

// The expected index as the frames are written.
class IndexBuilder {
 public:
  IndexBuilder(WrittenRecording& r, bool ownClock) : r_(r), ownClock_(ownClock) {}
  // A whole frame: its entry (offset, size) and the bytes a read returns.
  void Add(const PlannedFrame& f, uint64_t offset, uint64_t size, const Bytes& read) {
    if (f.leading) return;
    if (r_.index.empty()) baseTime_ = f.time;
    WrittenFrame w;
    w.offset = offset;
    w.size = uint32_t(size);
    if (read.size() != size) w.readSize = uint32_t(read.size());
    w.time = ownClock_ ? f.time - baseTime_ : uint32_t(r_.index.size()) * 40;
    w.key = f.key;
    w.adler32 = Adler32(read.data(), read.size());
    w.sourceIndex = f.sourceIndex;
    r_.index.push_back(w);
  }

 private:
  WrittenRecording& r_;
  bool ownClock_;
  uint32_t baseTime_ = 0;
};

// Base of the family's layouts: the file is opened, written through Write
// and closed here; fields named with Patch are filled in before closing.
class WholeFileLayout : public Layout {
 public:
  void FileHeader(Output&, const RecordingOptions&, const PlannedFrame&) override {}
  Bytes FrameHeader(const RecordingOptions&, const PlannedFrame&, uint32_t) override { return {}; }

  bool WriteWholeFile(const RecordingOptions& o, const std::vector<PlannedFrame>& plan, const std::string& path,
                      WrittenRecording& r) final {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
      r.error = "cannot create " + path;
      return true;
    }
    Output out(file);
    patches_.clear();
    IndexBuilder index(r, OwnClock());
    r.error = Write(out, o, plan, index);
    bool failed = out.Failed();
    for (const auto& [at, value] : patches_) {
      uint8_t b[4];
      PutU32LE(b, value);
      failed = failed || std::fseek(file, long(at), SEEK_SET) != 0 || std::fwrite(b, 1, 4, file) != 4;
    }
    if (std::fclose(file) != 0) failed = true;
    r.fileSize = out.Offset();
    if (r.error.empty() && failed) r.error = "cannot write " + path;
    return true;
  }

 protected:
  // Writes the recording; an error text, else empty.
  virtual std::string Write(Output& out, const RecordingOptions& o, const std::vector<PlannedFrame>& plan,
                            IndexBuilder& index) = 0;
  // The uint32 at file offset at becomes value once everything is written.
  void Patch(uint64_t at, uint32_t value) { patches_.emplace_back(at, value); }

 private:
  std::vector<std::pair<uint64_t, uint32_t>> patches_;
};

// FormatId 8: file header, stream record, frames and sound blocks, then the
// table of 24-byte records up to the end of the file.
class Layout8 final : public WholeFileLayout {
 public:
  bool OwnClock() const override { return true; }
  std::string Check(const RecordingOptions& o) const override {
    if (o.width % 16 || o.height % 16) return "FormatId 8 needs a picture size in multiples of 16";
    return Layout::Check(o);
  }

 protected:
  std::string Write(Output& out, const RecordingOptions& o, const std::vector<PlannedFrame>& plan,
                    IndexBuilder& index) override {
    uint8_t header[48] = {};
    PutU32LE(header + 4, 6);
    out.Put(header, sizeof header);
    uint8_t stream[24] = {};
    std::memcpy(stream, "XVID", 4);
    PutU32LE(stream + 8, uint32_t(o.width));
    PutU32LE(stream + 12, uint32_t(o.height));
    out.Put(stream, sizeof stream);
    Bytes table;
    for (const PlannedFrame& f : plan) {
      if (FillerBefore(o, f)) {
        const Bytes sound = SoundBlock(64, f.number);
        AddRecord(table, 'A', f.number, f.time, uint32_t(sound.size()), out.Offset());
        out.Put(sound);
      }
      const Bytes& data = f.encoded->data;
      const uint64_t offset = out.Offset();
      const size_t written = WrittenLength(o, f, data.size());
      AddRecord(table, f.key ? 'I' : 'P', f.number, f.time, uint32_t(data.size()), offset);
      out.Put(data.data(), written);
      if (written == data.size()) index.Add(f, offset, data.size(), data);
    }
    Patch(36, uint32_t(out.Offset() - 48));
    out.Put(table);
    return {};
  }

 private:
  static void AddRecord(Bytes& table, uint8_t kind, int number, uint32_t clock, uint32_t size, uint64_t offset) {
    uint8_t r[24] = {kind};
    PutU32LE(r + 4, uint32_t(number));
    PutU32LE(r + 8, clock);
    PutU32LE(r + 16, size);
    PutU32LE(r + 20, uint32_t(offset - 48));
    table.insert(table.end(), r, r + sizeof r);
  }
};

// FormatId 9: "IVGT" header; per key frame a 00 00 01 F3 record chunk whose
// last 38 bytes hold the stream headers, then each picture as a chunk of its
// own, sound chunks between; the "PFTB" table at the end.
class Layout9 final : public WholeFileLayout {
 public:
  static constexpr size_t kKeyHeaders = 38;
  bool OwnClock() const override { return false; }
  std::string Check(const RecordingOptions& o) const override {
    if (o.truncateLastFrameBy > 0) return "FormatId 9 sizes its chunks by the table: cut the file instead";
    return Layout::Check(o);
  }

 protected:
  std::string Write(Output& out, const RecordingOptions& o, const std::vector<PlannedFrame>& plan,
                    IndexBuilder& index) override {
    uint8_t header[88] = {};
    std::memcpy(header, "IVGT", 4);
    out.Put(header, sizeof header);
    std::vector<uint32_t> chunks;
    for (const PlannedFrame& f : plan) {
      if (FillerBefore(o, f)) {
        chunks.push_back(uint32_t(out.Offset()));
        out.Put(Record(0xFA, 0, 0, f.number));
        out.Put(SoundBlock(40, f.number));
      }
      const Bytes& data = f.encoded->data;
      const size_t picture = FindStartCode(data, 0xB6);
      if (picture == data.size()) return "frame " + std::to_string(f.number) + " holds no picture";
      if (f.key) {
        if (picture > kKeyHeaders)
          return "the key frame's stream headers take " + std::to_string(picture) + " bytes, more than the " +
                 std::to_string(kKeyHeaders) + " FormatId 9 keeps";
        chunks.push_back(uint32_t(out.Offset()));
        out.Put(Record(0xF3, o.width, o.height, f.number));
        out.Zeros(kKeyHeaders - picture);  // zero bytes may stand before a start code
        out.Put(data.data(), picture);
      }
      const uint64_t offset = out.Offset();
      chunks.push_back(uint32_t(offset));
      out.Put(data.data() + picture, data.size() - picture);
      if (f.key) {
        Bytes read(kKeyHeaders - picture, 0);
        read.insert(read.end(), data.begin(), data.end());
        index.Add(f, offset - kKeyHeaders, read.size(), read);
      } else {
        index.Add(f, offset, data.size(), data);
      }
    }
    const uint32_t table = uint32_t(out.Offset());
    Patch(80, uint32_t(chunks.size() + 2));
    Patch(84, table);
    uint8_t words[8];
    std::memcpy(words, "PFTB", 4);
    PutU32LE(words + 4, table);
    out.Put(words, sizeof words);
    for (uint32_t chunk : chunks) {
      PutU32LE(words, chunk);
      out.Put(words, 4);
    }
    return {};
  }

 private:
  static Bytes Record(uint8_t code, int width, int height, int number) {
    Bytes r(32);
    r[2] = 1;
    r[3] = code;
    PutU32LE(r.data() + 8, uint32_t(width));
    PutU32LE(r.data() + 12, uint32_t(height));
    PutU32LE(r.data() + 16, uint32_t(number));
    return r;
  }
};

// FormatId 17: a maker's file header, then frames behind 12-byte headers;
// compact (00 00 01 0E / 0B, back to back) or aligned (1E / 1B, each record
// padded to 32 bytes, a zero header filling up to a 64 KiB boundary that the
// next record would cross).
class Layout17 final : public WholeFileLayout {
 public:
  static constexpr uint64_t kBlock = 0x10000;
  bool OwnClock() const override { return false; }
  void ReportedSize(const RecordingOptions&, int32_t& w, int32_t& h) const override { w = h = 0; }
  int FewestFrames() const override { return 2; }  // the probe wants a key and a delta frame
  std::string Check(const RecordingOptions& o) const override {
    if (o.gop < 2) return "FormatId 17 needs delta frames (a key frame interval above 1)";
    return Layout::Check(o);
  }

 protected:
  std::string Write(Output& out, const RecordingOptions& o, const std::vector<PlannedFrame>& plan,
                    IndexBuilder& index) override {
    const bool aligned = o.alignedFrames;
    out.Zeros(aligned ? 64 : 40);
    for (const PlannedFrame& f : plan) {
      if (FillerBefore(o, f)) Put(out, aligned, 0x0A, f.number, SoundBlock(40, f.number), 40);
      const Bytes payload = FromObjectStart(f);
      const uint8_t marker = uint8_t((f.key ? 0x0E : 0x0B) | (aligned ? 0x10 : 0));
      const size_t written = WrittenLength(o, f, payload.size());
      const uint64_t offset = Put(out, aligned, marker, f.number, payload, written);
      if (written == payload.size()) index.Add(f, offset, payload.size(), payload);
    }
    return {};
  }

 private:
  static uint64_t Padded(uint64_t length) { return (length + 31) / 32 * 32; }
  // Writes a record (written of the payload's bytes); returns the payload's offset.
  static uint64_t Put(Output& out, bool aligned, uint8_t marker, int number, const Bytes& payload, size_t written) {
    const uint64_t length = 12 + payload.size();
    const uint64_t inBlock = out.Offset() % kBlock;
    if (aligned && inBlock != 0 && inBlock + Padded(length) > kBlock && Padded(length) <= kBlock)
      out.Zeros(kBlock - inBlock);
    uint8_t h[12] = {0, 0, 1, marker};
    PutU32LE(h + 4, uint32_t(payload.size()));
    PutU32LE(h + 8, uint32_t(number));
    out.Put(h, sizeof h);
    const uint64_t offset = out.Offset();
    out.Put(payload.data(), written);
    if (aligned && written == payload.size()) out.Zeros(Padded(length) - length);
    return offset;
  }
};

// FormatId 26: 28-byte packet headers from offset 0, one frame per video
// packet, sound packets between.
class Layout26 final : public WholeFileLayout {
 public:
  bool OwnClock() const override { return false; }
  void ReportedSize(const RecordingOptions&, int32_t& w, int32_t& h) const override { w = h = 0; }
  int FewestFrames() const override { return 3; }  // the probe counts three video packets

 protected:
  std::string Write(Output& out, const RecordingOptions& o, const std::vector<PlannedFrame>& plan,
                    IndexBuilder& index) override {
    for (const PlannedFrame& f : plan) {
      if (FillerBefore(o, f)) {
        const Bytes sound = SoundBlock(48, f.number);
        out.Put(Header(2, uint32_t(sound.size()), f));
        out.Put(sound);
      }
      const Bytes payload = FromObjectStart(f);
      out.Put(Header(f.key ? 0 : 1, uint32_t(payload.size()), f));
      const uint64_t offset = out.Offset();
      const size_t written = WrittenLength(o, f, payload.size());
      out.Put(payload.data(), written);
      if (written == payload.size()) index.Add(f, offset, payload.size(), payload);
    }
    return {};
  }

 private:
  static Bytes Header(uint8_t kind, uint32_t size, const PlannedFrame& f) {
    Bytes h(28);
    h[0] = kind;
    PutU32LE(h.data() + 8, size);
    PutU32LE(h.data() + 12, f.time);
    PutU32LE(h.data() + 20, uint32_t(f.number));
    return h;
  }
};

// FormatId 32: each frame cut into packets behind 12-byte headers; a key
// frame's first packet is marked FF FF 00 00, every frame's last 00 00 01 00.
// The first frame takes twelve packets, so that even a recording of one frame
// has the eleven the probe wants.
class Layout32 final : public WholeFileLayout {
 public:
  static constexpr size_t kPacket = 1024;
  static constexpr uint32_t kKeyStart = 0x0000FFFF;
  static constexpr uint32_t kFrameEnd = 0x00010000;
  static constexpr uint32_t kOtherPacket = 0;
  bool OwnClock() const override { return false; }
  void ReportedSize(const RecordingOptions&, int32_t& w, int32_t& h) const override { w = h = 0; }

 protected:
  std::string Write(Output& out, const RecordingOptions& o, const std::vector<PlannedFrame>& plan,
                    IndexBuilder& index) override {
    uint32_t sequence = 0;
    for (const PlannedFrame& f : plan) {
      const Bytes& data = f.encoded->data;
      size_t packets = std::max<size_t>((data.size() + kPacket - 1) / kPacket, f.key ? 2 : 1);
      if (f.number == 0) packets = std::max<size_t>(packets, 12);
      if (packets > data.size()) return "frame " + std::to_string(f.number) + " is too small to cut into packets";
      Bytes run;
      for (size_t p = 0, at = 0; p < packets; ++p) {
        const size_t length = p + 1 == packets ? data.size() - at : data.size() / packets;
        const uint32_t marker = p + 1 == packets ? kFrameEnd : (p == 0 && f.key ? kKeyStart : kOtherPacket);
        uint8_t h[12];
        PutU32LE(h, marker);
        PutU32LE(h + 4, sequence++);
        PutU32LE(h + 8, uint32_t(length));
        run.insert(run.end(), h, h + sizeof h);
        run.insert(run.end(), data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at + length));
        at += length;
      }
      const uint64_t offset = out.Offset();
      const size_t written = WrittenLength(o, f, run.size());
      out.Put(run.data(), written);
      if (written == run.size()) index.Add(f, offset, run.size(), data);
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<Layout> NewPacketChainLayout(int formatId) {
  switch (formatId) {
    case 8: return std::make_unique<Layout8>();
    case 9: return std::make_unique<Layout9>();
    case 17: return std::make_unique<Layout17>();
    case 26: return std::make_unique<Layout26>();
    case 32: return std::make_unique<Layout32>();
    default: return nullptr;
  }
}

}  // namespace samplegen::layout
