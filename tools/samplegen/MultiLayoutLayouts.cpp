// The multi-layout and packetised layouts as the writer produces them: the
// recorder-made ones (FormatIds 2, 21, 27, 45, 53) are built in memory with
// their expected index; transport streams (FormatId 24) come from
// TransportStreamLayout.cpp. The index records the bytes each entry spans
// and the Adler-32 of the bytes the decoder receives once the reader has
// joined packets or restored what the recorder changed.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/ByteOrder.h"
#include "tools/samplegen/LayoutWriter.h"
#include "tools/samplegen/TransportStreamLayout.h"

namespace samplegen::layout {
namespace {

using bytes::PutU16BE;
using bytes::PutU16LE;
using bytes::PutU32BE;
using bytes::PutU32LE;

// Stand-in sound data for records the reader steps over.
Bytes SoundBlock(size_t n, int seed) {
  // Each byte is 0x55 XOR the low 8 bits of i*7+seed, so a seed always yields the same bytes; with
  // seed 3, byte 0 is 0x56 and byte 1 is 0x5F.
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(0x55 ^ (i * 7 + size_t(seed)));
  return b;
}

// The bounds test comes first, so a start near the end returns false instead of reading past the
// data.
bool StartsWithCode(const Bytes& d, size_t at, uint8_t code) {
  return at + 4 <= d.size() && d[at] == 0 && d[at + 1] == 0 && d[at + 2] == 1 && d[at + 3] == code;
}

constexpr size_t kNotFound = size_t(-1);

// Offset of the start code 00 00 01 code at or after from, or kNotFound.
size_t FindCode(const Bytes& d, uint8_t code, size_t from = 0) {
  // The scan moves one byte at a time and returns the first match at or after from; a from within
  // 3 bytes of the end, or beyond it, gives kNotFound.
  for (size_t i = from; i + 4 <= d.size(); ++i)
    if (StartsWithCode(d, i, code)) return i;
  return kNotFound;
}

// A file built in memory with its expected index.
class Builder {
 public:
  // ownClock chooses the index times: the plan's own times, or a count that rises by 40 for each
  // indexed frame.
  Builder(WrittenRecording& r, bool ownClock) : r_(r), ownClock_(ownClock) {}
  // The file is kept whole in memory, so its current size is the offset where the next Put lands.
  uint64_t Offset() const { return file_.size(); }
  void Put(const Bytes& b) { file_.insert(file_.end(), b.begin(), b.end()); }
  void Zeros(size_t n) { file_.resize(file_.size() + n, 0); }
  // Writable access lets a layout fill in bytes it has already put, such as Layout21's frame
  // records and the program-file section sizes. The pointer must be fetched again after any Put,
  // because the vector may move.
  Bytes& Data() { return file_; }
  // The frame f, whose entry spans size bytes at offset and gives the
  // decoder `decoded`; frames before the first key frame are not indexed.
  void Indexed(const PlannedFrame& f, uint64_t offset, uint32_t size, const Bytes& decoded) {
    // Leading frames are dropped before the counter advances, so the first indexed frame gets
    // synthetic time 0.
    if (f.leading) return;
    WrittenFrame w;
    w.offset = offset;
    w.size = size;
    // Synthetic times are 0, 40, 80 and so on, counting only the frames that reach the index.
    w.time = ownClock_ ? f.time : syntheticTime_;
    w.key = f.key;
    w.adler32 = Adler32(decoded.data(), decoded.size());
    w.sourceIndex = f.sourceIndex;
    r_.index.push_back(w);
    syntheticTime_ += 40;
  }
  bool Save(const std::string& path) {
    // The deleter closes the file on every early exit; a failed fopen leaves out empty, and the
    // writes and close are then skipped.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path.c_str(), "wb"), &std::fclose);
    bool ok = out && std::fwrite(file_.data(), 1, file_.size(), out.get()) == file_.size();
    // The file is released and closed explicitly so that a failing close, such as a failed flush,
    // also counts as a write error.
    ok = out && std::fclose(out.release()) == 0 && ok;
    if (!ok) r_.error = "cannot write " + path;
    // fileSize is the in-memory size and is set whether or not the write succeeded.
    r_.fileSize = file_.size();
    return true;
  }

 private:
  WrittenRecording& r_;
  bool ownClock_;
  Bytes file_;
  uint32_t syntheticTime_ = 0;
};

// Base of the family: every file is written whole.
class WholeFileLayout : public Layout {
 public:
  // Whole-file layouts put nothing through the per-frame interface; each layout's Write builds all
  // headers itself.
  void FileHeader(Output&, const RecordingOptions&, const PlannedFrame&) override {}
  Bytes FrameHeader(const RecordingOptions&, const PlannedFrame&, uint32_t) override { return {}; }
  std::string Check(const RecordingOptions& o) const override {
    if (o.truncateLastFrameBy > 0) return "a cut-off last frame is not written for this layout";
    return Layout::Check(o);
  }
  bool WriteWholeFile(const RecordingOptions& o, const std::vector<PlannedFrame>& plan, const std::string& path,
                      WrittenRecording& r) override {
    // Write fills the builder and the index. A Write that sets r.error stops here before Save, so
    // no file is created.
    Builder b(r, OwnClock());
    Write(o, plan, b, r);
    if (!r.ok()) return true;
    return b.Save(path);
  }

 protected:
  virtual void Write(const RecordingOptions& o, const std::vector<PlannedFrame>& plan, Builder& b,
                     WrittenRecording& r) = 0;
};

// Re-encodes the planned frames' sources with H.264 for layouts that carry
// either codec: the plan's frames point into the returned video.
struct H264Plan {
  EncodedVideo video;
  std::vector<PlannedFrame> plan;
};
// The encoder is asked for the highest sourceIndex plus one pictures. Plan frames with source
// indices 0 to 24 give 25 encoded frames.
H264Plan AsH264(const RecordingOptions& o, const std::vector<PlannedFrame>& plan) {
  H264Plan h;
  int encoded = 0;
  for (const PlannedFrame& f : plan) encoded = std::max(encoded, f.sourceIndex + 1);
  EncodeOptions enc;
  enc.codec = Codec::H264;
  enc.width = o.width;
  enc.height = o.height;
  enc.gop = o.gop;
  enc.frames = encoded;
  enc.keepSources = false;
  h.video = EncodeVideo(enc);
  // On an encoder error or a short result, the plan comes back empty. Callers check video.error
  // before they use it.
  if (!h.video.error.empty() || int(h.video.frames.size()) < encoded) {
    if (h.video.error.empty()) h.video.error = "the H.264 encoder returned too few frames";
    return h;
  }
  h.plan = plan;
  for (PlannedFrame& f : h.plan) {
    // Each frame points into h.video.frames, and its key flag is taken from the H.264 frame,
    // because the new encoding decides which frames are key.
    f.encoded = &h.video.frames[size_t(f.sourceIndex)];
    f.key = f.encoded->key;
  }
  return h;
}

// ---------------------------------------------------------------------------
// FormatId 2.

class Layout2 final : public WholeFileLayout {
 public:
  bool OwnClock() const override { return true; }
  std::string Check(const RecordingOptions& o) const override {
    switch (o.frameHeaderLayout) {
      // A layout of 0 means the default, 0x10.
      case 0: case 0x10: case 0x20: case 0x30: case 0x40: case 0x80: case 0x90: break;
      default: return "FormatId 2 has the frame-header layouts 0x10, 0x20, 0x30, 0x40, 0x80 and 0x90";
    }
    if (o.bFrames > 0) return "FormatId 2 carries no B-frames";
    if (o.leadingDeltaFrames > 0) return "FormatId 2 recordings begin with a key frame: it tells the header layout";
    return WholeFileLayout::Check(o);
  }
  // The 0x10, 0x20 and 0x30 frame headers store the size in 16 bits.
  uint64_t MaxFrameSize() const override { return 0xFFFF; }

 protected:
  void Write(const RecordingOptions& o, const std::vector<PlannedFrame>& plan, Builder& b,
             WrittenRecording& r) override {
    // The 0x40 variant stores MPEG-4, so the recording reports that codec.
    const int variant = o.frameHeaderLayout ? o.frameHeaderLayout : 0x10;
    if (variant == 0x40) r.codecKind = quorbel::kCodecMpeg4;
    uint64_t start = 0;
    if (o.programFile) start = ProgramFileHeader(b);
    // The 0x80 variant gets type 1, the 0x90 variant gets 0x01000002, and every other variant gets
    // 0x100. The type also decides where the first-frame offset is stored.
    const uint32_t type = variant == 0x80 ? 1 : variant == 0x90 ? 0x01000002 : 0x100;
    // This is the offset of the first frame record, counted from where the recording starts.
    const uint64_t first = variant == 0x40 ? 128028 : variant == 0x80 ? 8240 : variant == 0x90 ? 12336 : 8028;
    Bytes header(48);
    PutU32LE(header.data(), type);
    PutU32LE(header.data() + 8, uint32_t(o.width));
    PutU32LE(header.data() + 12, uint32_t(o.height));
    // 0 stands for 8028.
    PutU32LE(header.data() + (type == 0x100 ? 28 : 44), variant == 0x10 ? 0 : uint32_t(first));
    b.Put(header);
    // The zero padding puts the first record at start+first. For variant 0x10 without a program
    // file, that is 8028-48 = 7980 zero bytes; with a program file, start is 516 and the padding
    // is the same.
    b.Zeros(size_t(start + first - b.Offset()));
    for (const PlannedFrame& f : plan) {
      // A filler sound record goes before frames 3, 8, 13 and so on, but only for variants that
      // have a skip kind (0x30, 0x40, 0x80, 0x90).
      if (f.number > 0 && o.filler && f.number % 5 == 3 && SkipKind(variant) >= 0) {
        const Bytes sound = SoundBlock(64, f.number);
        b.Put(Header(variant, uint8_t(SkipKind(variant)), uint32_t(sound.size()), f.time));
        b.Put(sound);
      }
      Bytes decoded = f.encoded->data;
      // For 0x40 the frame is cut to begin at its first 00 00 01 B6, dropping any headers before
      // it. The min keeps the erase within the data.
      if (variant == 0x40) decoded.erase(decoded.begin(), decoded.begin() + ptrdiff_t(std::min(decoded.size(), FindCode(decoded, 0xB6))));
      // The size check uses the decoded bytes, which are also the bytes stored.
      if (decoded.size() > MaxFrameSize()) {
        r.error = "a frame is too large for FormatId 2's 16-bit sizes; use a smaller picture";
        return;
      }
      Bytes header = Header(variant, KindOf(variant, f.key), uint32_t(decoded.size()), f.time);
      // The date is packed into the header's last 4 bytes: year-2000 in bits 0-5, month from bit
      // 6, day from 10, hour from 15, minute from 20 and second from 26.
      if (variant == 0x20 || variant == 0x30 || variant == 0x40) {
        const FrameDate d = Format2FrameDate(f.time);
        PutU32LE(header.data() + header.size() - 4,
                 uint32_t(d.year - 2000) | uint32_t(d.month) << 6 | uint32_t(d.day) << 10 | uint32_t(d.hour) << 15 |
                     uint32_t(d.minute) << 20 | uint32_t(d.second) << 26);
      }
      b.Put(header);
      // The index entry begins after the frame header and spans only the frame bytes.
      const uint64_t offset = b.Offset();
      Bytes stored = decoded;
      // Variant 0x80 stores bytes 15 to 19 inverted. The index checksum uses the uninverted bytes,
      // which the reader gets back once it restores them.
      if (variant == 0x80)
        for (size_t i = 15; i <= 19 && i < stored.size(); ++i) stored[i] = uint8_t(~stored[i]);
      b.Put(stored);
      b.Indexed(f, offset, uint32_t(decoded.size()), decoded);
    }
    if (o.programFile) FinishProgramFile(b, start);
  }

 private:
  // The kind of a record the reader steps over; -1 means the variant has none, so no filler is
  // written.
  static int SkipKind(int variant) {
    switch (variant) {
      case 0x30: return 17;
      case 0x40: return 1;
      case 0x80:
      case 0x90: return 'x';
      default: return -1;  // every other kind is a delta frame
    }
  }
  // Key and delta kinds per variant. For example, variant 0x10 gives 16 or 17, and 0x90 falls to
  // the default '"' or 'B'.
  static uint8_t KindOf(int variant, bool key) {
    switch (variant) {
      case 0x10:
      case 0x20: return key ? 16 : 17;
      case 0x30: return key ? 0 : 2;
      case 0x40: return key ? 0 : 2;
      case 0x80: return key ? '!' : 'A';
      default: return key ? '"' : 'B';
    }
  }
  // Sizes are 7 bytes for 0x10, 12 for 0x20 and 0x30, 16 for 0x40, and 14 for 0x80 and 0x90. Each
  // variant places the kind, size and time at its own offsets; the 0x20 and 0x30 headers leave
  // their last 4 bytes for the date.
  static Bytes Header(int variant, uint8_t kind, uint32_t size, uint32_t time) {
    Bytes h;
    switch (variant) {
      case 0x10:
        h.resize(7);
        h[0] = kind;
        PutU16LE(h.data() + 1, uint16_t(size));
        PutU32LE(h.data() + 3, time);
        break;
      case 0x20:
      case 0x30:
        h.resize(12);
        h[0] = kind;
        PutU16LE(h.data() + 2, uint16_t(size));
        PutU32LE(h.data() + 4, time);
        break;
      case 0x40:
        h.resize(16);
        h[0] = kind;
        PutU32LE(h.data() + 4, size);
        PutU32LE(h.data() + 8, time);
        break;
      case 0x80:
        h.resize(14);
        h[0] = kind;
        PutU32LE(h.data() + 2, size);
        PutU32LE(h.data() + 6, time);
        break;
      default:
        h.resize(14);
        PutU32LE(h.data(), size);
        PutU32LE(h.data() + 4, time);
        h[8] = kind;
        break;
    }
    return h;
  }

  // A program file with one section, "video", whose raw data begins at 512
  // with 4 bytes before the recording. Returns where the recording starts.
  static uint64_t ProgramFileHeader(Builder& b) {
    // The field at 60 points to the PE header at 64. The optional header starts at 64+24, so the
    // section table begins at 64+24+224 = 312, and the section's raw data pointer (section+20) is
    // 512.
    constexpr uint32_t kPe = 64, kOptional = 224, kRaw = 512;
    Bytes h(kRaw);
    h[0] = 'M', h[1] = 'Z';
    PutU32LE(h.data() + 60, kPe);
    std::memcpy(h.data() + kPe, "PE\0\0", 4);
    PutU16LE(h.data() + kPe + 4, 0x14C);  // i386
    PutU16LE(h.data() + kPe + 6, 1);      // one section
    PutU16LE(h.data() + kPe + 20, kOptional);
    PutU16LE(h.data() + kPe + 24, 0x10B);  // PE32
    uint8_t* section = h.data() + kPe + 24 + kOptional;
    std::memcpy(section, "video\0\0\0", 8);
    PutU32LE(section + 20, kRaw);
    b.Put(h);
    // The recording therefore starts at 512+4 = 516.
    b.Zeros(4);
    return kRaw + 4;
  }
  static void FinishProgramFile(Builder& b, uint64_t start) {
    // The section header written at 312 gets its two sizes only once the recording is complete.
    uint8_t* section = b.Data().data() + 64 + 24 + 224;
    // The raw data counts from 512 (start-4) to the end of the file. It is stored as both the
    // virtual size (section+8) and the raw data size (section+16).
    const uint64_t raw = b.Offset() - (start - 4);
    PutU32LE(section + 8, uint32_t(raw));
    PutU32LE(section + 16, uint32_t(raw));
  }
};

// ---------------------------------------------------------------------------
// FormatId 21: blocks of frame records, each block followed by its frames.

class Layout21 final : public WholeFileLayout {
 public:
  bool OwnClock() const override { return true; }
  std::string Check(const RecordingOptions& o) const override {
    if (o.bFrames > 0) return "FormatId 21 carries no B-frames";
    return WholeFileLayout::Check(o);
  }

 protected:
  // Each block lists up to five frame records, plus one sound record when filler is on.
  static constexpr int kFramesPerBlock = 5;

  void Write(const RecordingOptions& o, const std::vector<PlannedFrame>& given, Builder& b,
             WrittenRecording& r) override {
    H264Plan h264;
    if (o.h264) {
      h264 = AsH264(o, given);
      if (!h264.video.error.empty()) return void(r.error = h264.video.error);
      r.codecKind = quorbel::kCodecH264;
    }
    const std::vector<PlannedFrame>& plan = o.h264 ? h264.plan : given;
    // H.264 records are 28 bytes, with the time at 16 and the kind at 20. MPEG-4 records are 16
    // bytes, with the time at 8 and the kind at 12. Both keep the offset at 0 and the size at 4.
    const size_t recordSize = o.h264 ? 28 : 16;
    Bytes header(200);
    // The 200-byte header holds a fixed 16-byte signature, the picture size as le16 at 92 and 94,
    // and a four-character codec tag at 104.
    std::memcpy(header.data(), "\x11\xD2\xD3\xAB\xBA\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65", 16);
    PutU16LE(header.data() + 92, uint16_t(o.width));
    PutU16LE(header.data() + 94, uint16_t(o.height));
    std::memcpy(header.data() + 104, o.h264 ? "H264" : "XVID", 4);
    b.Put(header);

    // Twelve frames give blocks starting at frames 0, 5 and 10, with 5, 5 and 2 records.
    for (size_t first = 0; first < plan.size(); first += kFramesPerBlock) {
      const size_t count = std::min<size_t>(kFramesPerBlock, plan.size() - first);
      // A record the reader steps over, for sound data, leads the block.
      const bool sound = o.filler && first > 0;
      const uint32_t records = uint32_t(count + (sound ? 1 : 0));
      // The block is put with zeroed records (48-byte head, record count at 28). Each record is
      // filled in once its bytes are appended and their offset is known.
      Bytes block(48 + records * recordSize);
      std::memcpy(block.data(), "\x74\xD4\x06\x18", 4);
      PutU32LE(block.data() + 28, records);
      const uint64_t blockAt = b.Offset();
      b.Put(block);
      size_t record = 0;
      auto putRecord = [&](uint64_t offset, uint32_t size, uint32_t time, uint32_t kind) {
        // The base pointer is fetched on every call, because the Put calls in between may have
        // moved the file's storage.
        uint8_t* rec = b.Data().data() + blockAt + 48 + record++ * recordSize;
        PutU32LE(rec, uint32_t(offset));
        PutU32LE(rec + 4, size);
        PutU32LE(rec + (recordSize == 28 ? 16 : 8), time);
        PutU32LE(rec + (recordSize == 28 ? 20 : 12), kind);
      };
      if (sound) {
        const Bytes s = SoundBlock(96, int(first));
        putRecord(b.Offset(), uint32_t(s.size()), plan[first].time, 2);
        b.Put(s);
      }
      for (size_t i = first; i < first + count; ++i) {
        const PlannedFrame& f = plan[i];
        // The MPEG-4 path may set r.error on a key frame it cannot reshape, which ends the write.
        Bytes decoded = o.h264 ? f.encoded->data : XvidShaped(f, r);
        if (!r.ok()) return;
        Bytes stored = decoded;
        // Only the stored copy has its start codes hidden. The index checksum covers the restored
        // bytes the decoder receives.
        if (!o.h264) HideStartCodes(stored, f.key);
        const uint64_t offset = b.Offset();
        // Key frames alternate between the two key kinds, 1 and 3.
        putRecord(offset, uint32_t(stored.size()), f.time, f.key ? (i % 2 ? 3 : 1) : 0);
        b.Put(stored);
        b.Indexed(f, offset, uint32_t(stored.size()), decoded);
      }
    }
  }

 private:
  // The recorder's Xvid frames keep their headers at fixed places: a key
  // frame is the sequence start (5 bytes), the visual object (5), the video
  // object start, the object layer (4 + 11), 8 bytes of user data and the
  // picture. The encoder's key frames are brought into that shape.
  static Bytes XvidShaped(const PlannedFrame& f, WrittenRecording& r) {
    const Bytes& d = f.encoded->data;
    if (!f.key) return d;
    // The video object layer starts with 00 00 01 20 and the picture with 00 00 01 B6.
    const size_t layer = FindCode(d, 0x20), picture = FindCode(d, 0xB6);
    if (!StartsWithCode(d, 0, 0xB0) || layer == kNotFound || picture == kNotFound) {
      r.error = "unexpected MPEG-4 key frame from the encoder";
      return {};
    }
    size_t layerEnd = layer + 4;
    while (layerEnd + 3 <= d.size() && !(d[layerEnd] == 0 && d[layerEnd + 1] == 0 && d[layerEnd + 2] == 1)) ++layerEnd;
    if (layerEnd - (layer + 4) > 11) {
      r.error = "the encoder's video object layer is longer than FormatId 21 keeps";
      return {};
    }
    // The 18 bytes are the sequence start with the encoder's profile byte d[4] (bytes 0-4), the
    // visual object (5-9), the video object (10-13) and the layer start code (14-17).
    Bytes out = {0, 0, 1, 0xB0, d[4], 0, 0, 1, 0xB5, 0x09, 0, 0, 1, 0x00, 0, 0, 1, 0x20};
    out.insert(out.end(), d.begin() + ptrdiff_t(layer + 4), d.begin() + ptrdiff_t(layerEnd));
    // Padding to 29 puts the user data at 29 and the picture at 41, whatever the layer's length.
    // HideStartCodes depends on these offsets.
    out.resize(29, 0);  // zero bytes may precede a start code
    // Twelve bytes are used: the 00 00 01 B2 start code and eight characters, without the
    // terminator.
    const char kUserData[] = "\0\0\1\xB2XviD0050";
    out.insert(out.end(), kUserData, kUserData + 12);
    out.insert(out.end(), d.begin() + ptrdiff_t(picture), d.end());
    return out;
  }
  // What the recorder stores in place of the start codes the reader restores.
  static void HideStartCodes(Bytes& b, bool key) {
    // Hidden bytes become 0xA5, clipped at the frame's end.
    auto hide = [&](size_t at, size_t n) {
      for (size_t i = at; i < at + n && i < b.size(); ++i) b[i] = 0xA5;
    };
    // A delta frame has only its leading start code hidden.
    if (!key) return hide(0, 4);
    for (size_t at : {0, 5, 29, 41}) hide(at, 4);
    // Only the leading zeros of the video object and layer start codes are hidden.
    for (size_t at : {10, 11, 14, 15}) hide(at, 1);
  }
};

// ---------------------------------------------------------------------------
// FormatId 27: "iVS8000@huawei-3com", 4 KiB blocks of packets.

class Layout27 final : public WholeFileLayout {
 public:
  // Index times are synthetic (0, 40, 80...) rather than the plan's.
  bool OwnClock() const override { return false; }
  // The size is reported as 720x576, whatever the options ask for.
  void ReportedSize(const RecordingOptions&, int32_t& w, int32_t& h) const override { w = 720, h = 576; }
  std::string Check(const RecordingOptions& o) const override {
    if (o.bFrames > 0) return "FormatId 27 carries no B-frames";
    return WholeFileLayout::Check(o);
  }

 protected:
  // The file header is 0x54000 bytes; 4096-byte blocks follow it. Each packet has a 28-byte header
  // and at most 1400 bytes of payload.
  static constexpr size_t kData = 0x54000, kBlock = 4096, kHeader = 28, kMostPayload = 1400;

  void Write(const RecordingOptions& o, const std::vector<PlannedFrame>& given, Builder& b,
             WrittenRecording& r) override {
    H264Plan h264;
    if (o.h264) {
      h264 = AsH264(o, given);
      if (!h264.video.error.empty()) return void(r.error = h264.video.error);
      r.codecKind = quorbel::kCodecH264;
    }
    const std::vector<PlannedFrame>& plan = o.h264 ? h264.plan : given;
    Bytes header(kData);
    // A 19-byte signature opens the header; the rest is zeros.
    std::memcpy(header.data(), "iVS8000@huawei-3com", 19);
    b.Put(header);
    uint32_t sequence = 0;
    for (const PlannedFrame& f : plan) {
      Bytes decoded = f.encoded->data;
      // MPEG-4 key frames begin at the video object: the reader tells the
      // codec by it.
      if (!o.h264 && f.key) {
        // Key frames are cut to begin at the 00 00 01 00 video object start code.
        const size_t object = FindCode(decoded, 0x00);
        if (object != kNotFound) decoded.erase(decoded.begin(), decoded.begin() + ptrdiff_t(object));
      }
      uint64_t start = 0;
      for (size_t done = 0; done < decoded.size();) {
        // The position within the current block is counted from the end of the header.
        const size_t inBlock = (b.Offset() - kData) % kBlock;
        // Each block opens with the 4-byte mark 0x2006.
        if (inBlock == 0) {
          Bytes mark(4);
          PutU32LE(mark.data(), 0x2006);
          b.Put(mark);
        } else if (kBlock - inBlock < kHeader + 16) {
          b.Zeros(kBlock - inBlock);  // no packet fits: the block ends
          continue;
        }
        const size_t room = kBlock - (b.Offset() - kData) % kBlock - kHeader;
        // In a fresh block, room is 4096-4-28 = 4064, so a 3000-byte frame goes out as packets of
        // 1400, 1400 and 200.
        const size_t n = std::min({room, kMostPayload, decoded.size() - done});
        Bytes h(kHeader);
        PutU32LE(h.data(), sequence++);
        PutU32LE(h.data() + 4, 0x1357);
        // Byte 16 is 2 on a key frame's first packet and 6 on a delta frame's, with 0x80 added on
        // the last packet. A key frame that fits in one packet gets 0x82.
        h[16] = uint8_t((done == 0 ? (f.key ? 2 : 6) : 0) | (done + n == decoded.size() ? 0x80 : 0));
        PutU16LE(h.data() + 22, uint16_t(n));
        if (done == 0) start = b.Offset();
        b.Put(h);
        b.Put(Bytes(decoded.begin() + ptrdiff_t(done), decoded.begin() + ptrdiff_t(done + n)));
        done += n;
      }
      // The entry runs from the first packet header to the last payload byte, so it includes the
      // headers, marks and padding in between. The checksum covers the joined payload.
      b.Indexed(f, start, uint32_t(b.Offset() - start), decoded);
    }
  }
};

// ---------------------------------------------------------------------------
// FormatId 45: "6x4Orx4O", H.264 in numbered packets.

class Layout45 final : public WholeFileLayout {
 public:
  bool OwnClock() const override { return true; }
  int32_t CodecKind() const override { return quorbel::kCodecH264; }
  // The size is reported as 0x0.
  void ReportedSize(const RecordingOptions&, int32_t& w, int32_t& h) const override { w = h = 0; }
  std::string Check(const RecordingOptions& o) const override {
    if (o.bFrames > 0) return "FormatId 45 carries no B-frames";
    return WholeFileLayout::Check(o);
  }

 protected:
  static constexpr size_t kHeader = 10, kMostPayload = 1000;

  void Write(const RecordingOptions& o, const std::vector<PlannedFrame>& plan, Builder& b,
             WrittenRecording& r) override {
    // The file header is 12 bytes: le32 1 at 0 and the 8-byte signature at 4.
    Bytes header(12);
    PutU32LE(header.data(), 1);
    std::memcpy(header.data() + 4, "6x4Orx4O", 8);
    b.Put(header);
    for (const PlannedFrame& f : plan) {
      if (f.number > 0 && o.filler && f.number % 5 == 3) {
        // A packet of length 58 and number 0x7500 belongs to no frame.
        b.Put(Packet(0x7500, f.time, SoundBlock(58 - kHeader, f.number)));
      }
      Bytes decoded = f.encoded->data;
      // The reader reads the kind from the fifth byte: a 4-byte start code
      // and the NAL header 0x67 (parameters, key frames) or 0x61.
      if (decoded.size() > 3 && decoded[0] == 0 && decoded[1] == 0 && decoded[2] == 1) decoded.insert(decoded.begin(), 0);
      if (decoded.size() < 5 || (f.key && decoded[4] != 0x67)) {
        r.error = "unexpected H.264 frame from the encoder";
        return;
      }
      // The changed byte is part of the decoded bytes, so the index checksum includes it.
      if (!f.key) decoded[4] = 0x61;
      const uint64_t offset = b.Offset();
      // Frame numbers wrap at 0x7000; frame 28673 gets 1.
      const uint16_t number = uint16_t(f.number % 0x7000);
      // Every packet of a frame carries the same number and time. A 2500-byte frame gives payloads
      // of 1000, 1000 and 500.
      for (size_t done = 0; done < decoded.size();) {
        const size_t n = std::min(kMostPayload, decoded.size() - done);
        b.Put(Packet(number, f.time, Bytes(decoded.begin() + ptrdiff_t(done), decoded.begin() + ptrdiff_t(done + n))));
        done += n;
      }
      b.Indexed(f, offset, uint32_t(b.Offset() - offset), decoded);
    }
  }

 private:
  // Bytes 0-1 stay zero, followed by big-endian fields: the packet length including the header at
  // 2, the number at 4 and the time at 6.
  static Bytes Packet(uint16_t number, uint32_t time, const Bytes& payload) {
    Bytes p(kHeader);
    PutU16BE(p.data() + 2, uint16_t(kHeader + payload.size()));
    PutU16BE(p.data() + 4, number);
    PutU32BE(p.data() + 6, time);
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
  }
};

// ---------------------------------------------------------------------------
// FormatId 53: frames behind 0x19730614 headers of 64, 44 or 16 bytes.

class Layout53 final : public WholeFileLayout {
 public:
  static constexpr uint32_t kMarker = 0x19730614;
  bool OwnClock() const override { return true; }
  void ReportedSize(const RecordingOptions& o, int32_t& w, int32_t& h) const override {
    // The 16-byte 0x30 header has no size fields, so it reports 0x0.
    const bool sized = o.frameHeaderLayout != 0x30;
    w = sized ? o.width : 0;
    h = sized ? o.height : 0;
  }
  std::string Check(const RecordingOptions& o) const override {
    if (o.frameHeaderLayout != 0 && o.frameHeaderLayout != 0x10 && o.frameHeaderLayout != 0x20 &&
        o.frameHeaderLayout != 0x30)
      return "FormatId 53 has the header layouts 0x10 (64 bytes), 0x20 (44) and 0x30 (16)";
    return WholeFileLayout::Check(o);
  }

 protected:
  void Write(const RecordingOptions& o, const std::vector<PlannedFrame>& plan, Builder& b,
             WrittenRecording& r) override {
    // A layout of 0 means 0x20.
    const int variant = o.frameHeaderLayout ? o.frameHeaderLayout : 0x20;
    if (variant == 0x10) r.codecKind = quorbel::kCodecEEoPlaySdk;
    // The first record starts at 8192, after zero bytes.
    b.Zeros(8192);
    for (const PlannedFrame& f : plan) {
      if (f.number > 0 && o.filler && f.number % 5 == 3) Record(o, variant, b, 3, f.time, SoundBlock(80, f.number));
      const uint64_t offset = Record(o, variant, b, f.key ? 1 : 2, f.time, f.encoded->data);
      // The index entry spans only the frame bytes, not the header, the bytes before the frame or
      // the 6 trailing bytes.
      b.Indexed(f, offset, uint32_t(f.encoded->data.size()), f.encoded->data);
    }
    // A closing header with nothing behind it: the last frame is followed
    // by a header as every other is.
    Record(o, variant, b, 0, 0, {});
  }

 private:
  // Writes one record; returns the offset of its frame bytes.
  static uint64_t Record(const RecordingOptions& o, int variant, Builder& b, uint16_t kind, uint32_t time,
                         const Bytes& frame) {
    const bool key = kind == 1;
    const bool closing = kind == 0;
    constexpr uint32_t kTrailing = 6;
    // The 16-byte header holds the marker, the time at 4, the frame size at 8 and the kind as le16
    // at 14. Key frames get 56 more bytes between the header and the frame.
    if (variant == 0x30) {
      Bytes h(16);
      PutU32LE(h.data(), kMarker);
      PutU32LE(h.data() + 4, time);
      PutU32LE(h.data() + 8, uint32_t(frame.size()));
      PutU16LE(h.data() + 14, kind);
      b.Put(h);
      if (key) b.Put(SoundBlock(56, 1));
      const uint64_t at = b.Offset();
      b.Put(frame);
      return at;
    }
    Bytes h(variant == 0x10 ? 64 : 44);
    PutU32LE(h.data(), kMarker);
    PutU32LE(h.data() + 8, time);
    // In 0x20, the size field at 12 is the frame size plus 16 for key frames and plus 8 for the
    // others. In 0x10, and in the closing header, it is the frame size alone.
    const uint32_t counted = variant == 0x10 || closing ? 0 : key ? 16 : 8;
    PutU32LE(h.data() + 12, uint32_t(frame.size()) + counted);
    PutU32LE(h.data() + 16, closing ? 0 : kTrailing);
    PutU32LE(h.data() + 20, kind);
    PutU32LE(h.data() + 28, uint32_t(o.width));
    PutU32LE(h.data() + 32, uint32_t(o.height));
    b.Put(h);
    // A closing record is a bare header; its returned offset is unused.
    if (closing) return b.Offset();
    // 0x10 puts 568 bytes before key frames only. 0x20 puts 584 before key frames and 8 before the
    // others.
    if (variant == 0x10) {
      if (key) b.Put(SoundBlock(568, 2));
    } else {
      b.Put(SoundBlock(key ? 584 : 8, 3));
    }
    const uint64_t at = b.Offset();
    b.Put(frame);
    // Six bytes follow each frame, matching the count stored at 16.
    b.Put(SoundBlock(kTrailing, 4));
    return at;
  }
};

}  // namespace

// FormatId 24 comes from the transport stream writer; any id not listed gives nullptr.
std::unique_ptr<Layout> NewMultiLayoutLayout(int formatId) {
  switch (formatId) {
    case 2: return std::make_unique<Layout2>();
    case 21: return std::make_unique<Layout21>();
    case 24: return NewTransportStreamLayout();
    case 27: return std::make_unique<Layout27>();
    case 45: return std::make_unique<Layout45>();
    case 53: return std::make_unique<Layout53>();
    default: return nullptr;
  }
}

}  // namespace samplegen::layout

namespace samplegen {

FrameDate Format2FrameDate(uint32_t timeMs) {
  // The date starts from a fixed base.
  FrameDate d{2021, 3, 14, 9, 26, 50};
  // The whole seconds of timeMs are added, and the carry goes into the minute, which wraps modulo
  // 60; hour, day, month and year never change. At 75000 ms, s is 125, giving second 5 and minute
  // 28.
  const uint32_t s = uint32_t(d.second) + timeMs / 1000;
  d.second = int(s % 60);
  d.minute = int((uint32_t(d.minute) + s / 60) % 60);
  return d;
}

}  // namespace samplegen
