// The chunk layouts with recorder clocks as the writer produces them: each
// file is written whole, because the expected index times come from the
// recorder clock (converted the way the layout's reader converts it) and
// FormatId 41's record table must know every frame's offset up front.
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
using bytes::PutU64LE;

struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

void PutTag(uint8_t* p, const char* tag) { std::memcpy(p, tag, std::strlen(tag)); }

// Stand-in sound data for skipped chunks: recognisably not video.
Bytes SoundBlock(size_t n, int seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(0x5A ^ (i * 13 + size_t(seed)));
  return b;
}

uint64_t ClockUs(const RecordingOptions& o, int n) {
  if (size_t(n) < o.clockUs.size()) return o.clockUs[size_t(n)];
  return (uint64_t(o.startTimeMs) + uint64_t(n) * o.frameIntervalMs) * 1000;
}

// The index time a reader gives each indexed frame: 0 for the first, then the
// clock difference to the frame indexed before, in whole milliseconds, with
// or without the leftover microseconds carried on. A clock set back adds
// nothing. Layouts whose clock counts milliseconds keep it as it stands.
class ExpectedTimes {
 public:
  ExpectedTimes(bool millisecondClock, bool carry) : millisecondClock_(millisecondClock), carry_(carry) {}
  uint32_t Next(uint64_t clockUs) {
    if (millisecondClock_) return uint32_t(clockUs / 1000);
    if (!started_) {
      started_ = true;
      lastUs_ = clockUs;
      return 0;
    }
    const uint64_t elapsedUs = (clockUs > lastUs_ ? clockUs - lastUs_ : 0) + (carry_ ? leftoverUs_ : 0);
    lastUs_ = clockUs;
    leftoverUs_ = elapsedUs % 1000;
    timeMs_ += uint32_t(elapsedUs / 1000);
    return timeMs_;
  }

 private:
  bool millisecondClock_, carry_;
  bool started_ = false;
  uint64_t lastUs_ = 0, leftoverUs_ = 0;
  uint32_t timeMs_ = 0;
};

// Writes the file header, then per frame any skipped chunks, the frame's
// header, its bytes and its trailer; fills the expected index.
class ClockChunkLayout : public Layout {
 public:
  bool OwnClock() const override { return true; }
  int32_t CodecKind() const override { return quorbel::kCodecH264; }
  // Not called: the file is written whole.
  void FileHeader(Output&, const RecordingOptions&, const PlannedFrame&) override {}
  Bytes FrameHeader(const RecordingOptions&, const PlannedFrame&, uint32_t) override { return {}; }

  bool WriteWholeFile(const RecordingOptions& o, const std::vector<PlannedFrame>& plan, const std::string& path,
                      WrittenRecording& r) override {
    for (const PlannedFrame& f : plan) {
      if (f.encoded->data.size() > MaxFrameSize()) {
        r.error = "frame " + std::to_string(f.number) + " of " + std::to_string(f.encoded->data.size()) +
                  " bytes is too large for FormatId " + std::to_string(o.formatId) +
                  "; use a smaller picture or a lower quality";
        return true;
      }
    }
    std::vector<char> buffer(1 << 20);  // outlives the stream that uses it
    std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
      r.error = "cannot create " + path;
      return true;
    }
    std::setvbuf(file.get(), buffer.data(), _IOFBF, buffer.size());
    Output out(file.get());
    Begin(out, o, plan);
    ExpectedTimes times(MillisecondClock(), CarriesRemainder());
    for (const PlannedFrame& f : plan) {
      const uint64_t clock = ClockUs(o, f.number);
      if (f.number > 0 && o.filler && f.number % 5 == 3) Skipped(out, o, f, clock);
      const Bytes& payload = f.encoded->data;
      out.Put(Header(o, f, uint32_t(payload.size()), clock));
      const uint64_t offset = out.Offset();
      size_t written = payload.size();
      if (f.last && o.truncateLastFrameBy > 0) written -= std::min<size_t>(o.truncateLastFrameBy, written);
      out.Put(payload.data(), written);
      if (written < payload.size()) continue;
      out.Put(Trailer(payload.size()));
      if (f.leading || !Indexed(o, f)) continue;
      WrittenFrame w;
      w.offset = offset;
      w.size = uint32_t(payload.size());
      w.time = times.Next(clock);
      w.key = f.key;
      w.adler32 = Adler32(payload.data(), payload.size());
      w.sourceIndex = f.sourceIndex;
      r.index.push_back(w);
    }
    bool failed = out.Failed();
    if (std::fclose(file.release()) != 0) failed = true;
    r.fileSize = out.Offset();
    if (failed) r.error = "cannot write " + path;
    return true;
  }

 protected:
  virtual bool MillisecondClock() const { return false; }
  virtual bool CarriesRemainder() const = 0;
  virtual void Begin(Output& out, const RecordingOptions& o, const std::vector<PlannedFrame>& plan) = 0;
  // Everything written between the previous chunk and the frame's bytes.
  virtual Bytes Header(const RecordingOptions& o, const PlannedFrame& f, uint32_t size, uint64_t clockUs) = 0;
  // Written after a frame's bytes (a frame cut off by the end of the file
  // has none).
  virtual Bytes Trailer(size_t) { return {}; }
  // Chunks the reader steps over, written before frame f.
  virtual void Skipped(Output&, const RecordingOptions&, const PlannedFrame&, uint64_t) {}
  // A written frame that a correct reader still leaves out.
  virtual bool Indexed(const RecordingOptions&, const PlannedFrame&) const { return true; }
};

// FormatId 22: "MDVR" chunks padded to 8 bytes.
class Layout22 final : public ClockChunkLayout {
 public:
  static constexpr const char* kNames[] = {"MDVR96NT_2_R", "DVRLOW8204_2", "MDVRX11_2_RM"};
  void ReportedSize(const RecordingOptions& o, int32_t& w, int32_t& h) const override {
    w = o.recorderName == 2 ? 704 : 352;
    h = 288;
  }
  std::string Check(const RecordingOptions& o) const override {
    if (o.recorderName < 0 || o.recorderName > 2) return "FormatId 22 knows recorder names 0 to 2";
    return Layout::Check(o);
  }
  uint64_t HeaderBeforeFrame(const RecordingOptions& o) override { return 24 + uint64_t(o.videoChunkFiller); }
  uint64_t HeaderLength(const RecordingOptions&) override { return 24; }

 protected:
  bool CarriesRemainder() const override { return false; }
  void Begin(Output& out, const RecordingOptions& o, const std::vector<PlannedFrame>&) override {
    uint8_t h[96] = {};
    PutTag(h, "MDVR");
    PutTag(h + 84, kNames[o.recorderName]);
    out.Put(h, sizeof h);
    // The reader finds the first video chunk by searching past these.
    if (o.filler) Sound(out, 0);
  }
  Bytes Header(const RecordingOptions& o, const PlannedFrame& f, uint32_t size, uint64_t clockUs) override {
    return VideoHeader(f.key ? "00dc" : "01dc", size, o.videoChunkFiller, clockUs);
  }
  Bytes Trailer(size_t size) override { return Bytes(Padding(size), 0); }
  void Skipped(Output& out, const RecordingOptions& o, const PlannedFrame& f, uint64_t clockUs) override {
    Sound(out, f.number);
    // Video of another stream: a video chunk that is neither key nor delta.
    const Bytes other = SoundBlock(21, f.number);
    out.Put(VideoHeader("02dc", uint32_t(other.size()), o.videoChunkFiller, clockUs));
    out.Put(other);
    out.Put(Bytes(Padding(other.size()), 0));
  }

 private:
  static size_t Padding(size_t size) { return (8 - size % 8) % 8; }
  static Bytes VideoHeader(const char* id, uint32_t size, uint16_t filler, uint64_t clockUs) {
    Bytes h(24 + size_t(filler), 0xFF);
    std::fill(h.begin(), h.begin() + 24, 0);
    PutTag(h.data(), id);
    PutTag(h.data() + 4, "H264");
    PutU32LE(h.data() + 8, size);
    PutU16LE(h.data() + 12, filler);
    PutU64LE(h.data() + 16, clockUs);
    return h;
  }
  // 13 bytes of sound take 16 with their padding; the upper half of the size
  // field is not part of the size.
  static void Sound(Output& out, int seed) {
    uint8_t h[8] = {};
    PutTag(h, "01wb");
    PutU32LE(h + 4, 0x00070000u | 13u);
    out.Put(h, sizeof h);
    out.Put(SoundBlock(13, seed));
    out.Zeros(Padding(13));
  }
};

// FormatId 29: "FHDR", a stream header, then 28-byte chunk headers.
class Layout29 final : public ClockChunkLayout {
 public:
  uint64_t HeaderBeforeFrame(const RecordingOptions&) override { return 28; }

 protected:
  bool CarriesRemainder() const override { return true; }
  void Begin(Output& out, const RecordingOptions& o, const std::vector<PlannedFrame>&) override {
    // The stream header right after the file header, then a gap: the first
    // chunk is found only through its offset at 52.
    constexpr uint32_t kStreamHeader = 104, kFirstChunk = 104 + 20 + 12;
    uint8_t h[kFirstChunk] = {};
    PutTag(h, "FHDR");
    PutU32LE(h + 40, kStreamHeader);
    PutU32LE(h + 52, kFirstChunk);
    PutU32LE(h + kStreamHeader + 4, uint32_t(o.width));
    PutU32LE(h + kStreamHeader + 8, uint32_t(o.height));
    PutTag(h + kStreamHeader + 16, "H264");
    out.Put(h, sizeof h);
  }
  Bytes Header(const RecordingOptions&, const PlannedFrame& f, uint32_t size, uint64_t clockUs) override {
    return ChunkHeader(f.key ? "00db" : "00dc", size, clockUs);
  }
  void Skipped(Output& out, const RecordingOptions&, const PlannedFrame& f, uint64_t clockUs) override {
    out.Put(ChunkHeader("01wb", 96, clockUs));
    out.Put(SoundBlock(96, f.number));
  }

 private:
  static Bytes ChunkHeader(const char* id, uint32_t size, uint64_t clockUs) {
    Bytes h(28);
    PutTag(h.data(), id);
    PutU32LE(h.data() + 16, size);
    PutU64LE(h.data() + 20, clockUs);
    return h;
  }
};

// FormatId 41: Motion JPEG behind a table of 16-byte records.
class Layout41 final : public ClockChunkLayout {
 public:
  int32_t CodecKind() const override { return quorbel::kCodecMjpeg; }
  void ReportedSize(const RecordingOptions&, int32_t& w, int32_t& h) const override { w = h = 0; }
  std::string Check(const RecordingOptions& o) const override {
    if (o.leadingDeltaFrames > 0) return "FormatId 41 holds only key frames";
    return Layout::Check(o);
  }

 protected:
  bool CarriesRemainder() const override { return false; }
  void Begin(Output& out, const RecordingOptions& o, const std::vector<PlannedFrame>& plan) override {
    const uint32_t count = uint32_t(plan.size());
    // Where each frame lands: after the table, behind the sound blocks
    // written between frames.
    std::vector<uint64_t> offsets;
    uint64_t at = 16 + uint64_t(count) * 16;
    for (const PlannedFrame& f : plan) {
      if (f.number > 0 && o.filler && f.number % 5 == 3) at += kSoundSize;
      offsets.push_back(at);
      at += f.encoded->data.size();
    }
    const uint64_t fileEnd = at;
    Bytes t(16 + size_t(count) * 16);
    PutU32LE(t.data(), 0xFFAAFFBB);
    PutU32LE(t.data() + 4, count);
    for (const PlannedFrame& f : plan) {
      uint8_t* r = t.data() + 16 + size_t(f.number) * 16;
      const uint64_t offset = f.number == o.zeroRecordAt      ? 0
                              : f.number == o.recordPastEndAt ? fileEnd - f.encoded->data.size() / 2
                                                              : offsets[size_t(f.number)];
      PutU32LE(r, uint32_t(offset));
      PutU32LE(r + 4, uint32_t(f.encoded->data.size()));
      PutU64LE(r + 8, ClockUs(o, f.number) * 10);
    }
    out.Put(t);
  }
  Bytes Header(const RecordingOptions&, const PlannedFrame&, uint32_t, uint64_t) override { return {}; }
  // Bytes no record points at.
  void Skipped(Output& out, const RecordingOptions&, const PlannedFrame& f, uint64_t) override {
    out.Put(SoundBlock(kSoundSize, f.number));
  }
  bool Indexed(const RecordingOptions& o, const PlannedFrame& f) const override {
    return f.number != o.recordPastEndAt && (o.zeroRecordAt < 0 || f.number < o.zeroRecordAt);
  }

 private:
  static constexpr size_t kSoundSize = 64;
};

// FormatId 44: a 1428-byte "DVR" header, then 24-byte frame headers.
class Layout44 final : public ClockChunkLayout {
 public:
  uint64_t HeaderBeforeFrame(const RecordingOptions&) override { return 24; }
  void ReportedSize(const RecordingOptions&, int32_t& w, int32_t& h) const override { w = h = 0; }

 protected:
  bool MillisecondClock() const override { return true; }
  bool CarriesRemainder() const override { return false; }
  void Begin(Output& out, const RecordingOptions&, const std::vector<PlannedFrame>&) override {
    Bytes h(1428);
    std::memcpy(h.data() + 14, "\xAA\xBB\xCC\xDD\xEE\xFF", 6);
    std::memcpy(h.data() + 24, "DVR\0", 4);
    out.Put(h);
  }
  Bytes Header(const RecordingOptions&, const PlannedFrame& f, uint32_t size, uint64_t clockUs) override {
    return FrameHeader44(f.key ? 0 : 1, size, clockUs);
  }
  void Skipped(Output& out, const RecordingOptions&, const PlannedFrame& f, uint64_t clockUs) override {
    out.Put(FrameHeader44(2, 160, clockUs));
    out.Put(SoundBlock(160, f.number));
  }

 private:
  static Bytes FrameHeader44(uint8_t kind, uint32_t size, uint64_t clockUs) {
    Bytes h(24);
    PutU32LE(h.data(), 1);
    h[11] = kind;
    PutU32LE(h.data() + 12, uint32_t(clockUs / 1000));
    PutU32LE(h.data() + 20, size);
    return h;
  }
};

// FormatId 55: ">>>>" records of at most 64 KiB, no file header. The first
// record describes the stream and holds no frame; the reader takes the
// picture size from the second.
class Layout55 final : public ClockChunkLayout {
 public:
  static constexpr uint16_t kHeaderSize = 60;
  uint64_t MaxFrameSize() const override { return 0xFFFF - kHeaderSize; }
  uint64_t HeaderBeforeFrame(const RecordingOptions&) override { return kHeaderSize; }

 protected:
  bool CarriesRemainder() const override { return true; }
  void Begin(Output& out, const RecordingOptions& o, const std::vector<PlannedFrame>& plan) override {
    out.Put(Record(1, 0, 0, 0, ClockUs(o, plan.front().number)));
  }
  Bytes Header(const RecordingOptions& o, const PlannedFrame& f, uint32_t size, uint64_t clockUs) override {
    return Record(f.key ? 22 : 38, size, uint16_t(o.width), uint16_t(o.height), clockUs);
  }
  void Skipped(Output& out, const RecordingOptions&, const PlannedFrame& f, uint64_t clockUs) override {
    out.Put(Record(0x41, 120, 0, 0, clockUs));
    out.Put(SoundBlock(120, f.number));
  }

 private:
  static Bytes Record(uint8_t kind, uint32_t size, uint16_t width, uint16_t height, uint64_t clockUs) {
    Bytes h(kHeaderSize);
    PutTag(h.data(), ">>>>");
    h[7] = kind;
    PutU16LE(h.data() + 10, width);
    PutU16LE(h.data() + 12, height);
    PutU16LE(h.data() + 14, uint16_t(kHeaderSize + size));
    PutU64LE(h.data() + 32, clockUs);
    return h;
  }
};

}  // namespace

std::unique_ptr<Layout> NewClockChunkLayout(int formatId) {
  switch (formatId) {
    case 22: return std::make_unique<Layout22>();
    case 29: return std::make_unique<Layout29>();
    case 41: return std::make_unique<Layout41>();
    case 44: return std::make_unique<Layout44>();
    case 55: return std::make_unique<Layout55>();
    default: return nullptr;
  }
}

}  // namespace samplegen::layout
