// Layouts of the standard containers. AVI files and program streams come from
// libavformat's muxers ("avi", "vob"), so their bytes are a writer's that
// nobody here wrote; the expected index comes from where the muxer put each
// packet, checked against the bytes it wrote. H.264 in 32-byte blocks has no
// muxer and is written here.
#include <algorithm>
#include <cstring>
#include <fstream>

#include "platform/ByteOrder.h"
#include "tools/samplegen/IndexTable.h"
#include "tools/samplegen/LayoutWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace samplegen::layout {
namespace {

using bytes::FourCC;

// One muxer writing to a file (path) or into memory (path empty).
class Muxer {
 public:
  Muxer(const char* format, const std::string& path) : inMemory_(path.empty()) {
    if (avformat_alloc_output_context2(&ctx_, nullptr, format, nullptr) < 0 || !ctx_) return;
    ctx_->flags |= AVFMT_FLAG_BITEXACT;  // no version strings: the same bytes with every library version
    if (!inMemory_) {
      ok_ = avio_open(&ctx_->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
      return;
    }
    constexpr int kBuffer = 4096;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBuffer));
    if (buffer) ctx_->pb = avio_alloc_context(buffer, kBuffer, 1, &memory_, nullptr, &Append, nullptr);
    if (!ctx_->pb) av_free(buffer);
    ok_ = ctx_->pb != nullptr;
  }
  ~Muxer() {
    if (!ctx_) return;
    ClosePb();
    avformat_free_context(ctx_);
  }
  Muxer(const Muxer&) = delete;
  Muxer& operator=(const Muxer&) = delete;

  bool Ok() const { return ok_; }
  AVStream* AddStream(AVMediaType type, AVCodecID codec) {
    AVStream* st = avformat_new_stream(ctx_, nullptr);
    if (!st) return nullptr;
    st->codecpar->codec_type = type;
    st->codecpar->codec_id = codec;
    return st;
  }
  AVFormatContext* Context() { return ctx_; }
  int64_t Position() { return avio_tell(ctx_->pb); }
  bool Write(int stream, const Bytes& data, int64_t pts, bool key) {
    AVPacket* pkt = av_packet_alloc();
    if (!pkt || av_new_packet(pkt, int(data.size())) < 0) {
      av_packet_free(&pkt);
      return false;
    }
    std::memcpy(pkt->data, data.data(), data.size());
    pkt->stream_index = stream;
    pkt->pts = pkt->dts = pts;
    pkt->duration = 1;
    if (key) pkt->flags |= AV_PKT_FLAG_KEY;
    const bool written = av_write_frame(ctx_, pkt) >= 0;
    av_packet_free(&pkt);
    return written;
  }
  bool Finish() {
    const bool done = av_write_trailer(ctx_) >= 0;
    avio_flush(ctx_->pb);
    const bool written = ctx_->pb->error == 0;
    ClosePb();
    return done && written;
  }
  const Bytes& Memory() const { return memory_; }

 private:
  static int Append(void* opaque, uint8_t* data, int size) {
    auto* memory = static_cast<Bytes*>(opaque);
    memory->insert(memory->end(), data, data + size);
    return size;
  }
  void ClosePb() {
    if (!ctx_->pb) return;
    if (!inMemory_) {
      avio_closep(&ctx_->pb);
      return;
    }
    av_freep(&ctx_->pb->buffer);
    avio_context_free(&ctx_->pb);
  }

  AVFormatContext* ctx_ = nullptr;
  bool inMemory_;
  Bytes memory_;
  bool ok_ = false;
};

bool WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  return bool(out.flush());
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The expected entry of a frame whose bytes (as the reader indexes them) are
// at data.
WrittenFrame Expected(const uint8_t* data, uint64_t offset, uint32_t size, uint32_t time, const PlannedFrame& f) {
  WrittenFrame w;
  w.offset = offset;
  w.size = size;
  w.time = time;
  w.key = f.key;
  w.adler32 = Adler32(data, size);
  w.sourceIndex = f.sourceIndex;
  return w;
}

std::string CommonCheck(const RecordingOptions& o) {
  if (o.truncateLastFrameBy > 0 || o.garbage) return "the standard containers take neither truncation nor junk";
  return {};
}

// ---- RIFF AVI (FormatId 36) ----

// "GAVC" frames: marker B9 BA BB BC BD, a mask byte, the H.264 data with its
// first bytes (up to index 389 of the frame) masked by exclusive or, and a
// 24-byte trailer. Every fourth frame, from the second, goes without the
// marker and every fourth, from the third, with mask 0: both pass the reader.
Bytes GavcFrame(const PlannedFrame& f) {
  const Bytes& es = f.encoded->data;
  if (f.number % 4 == 1) return es;
  const uint8_t mask = f.number % 4 == 2 ? 0 : uint8_t(0x5A + f.number);
  Bytes out = {0xB9, 0xBA, 0xBB, 0xBC, 0xBD, mask};
  out.insert(out.end(), es.begin(), es.end());
  for (int i = 0; i < 24; ++i) out.push_back(uint8_t(0xC0 + i));
  // The reader masks from index 5 (the mask itself) to min(size - 5, 389).
  const size_t end = std::min<size_t>(out.size() - 5, 389);
  if (mask != 0)
    for (size_t i = 6; i < end; ++i) out[i] ^= mask;
  return out;
}

// Overwrites the four bytes at offset within the first chunk named tag.
bool PatchHeaderField(Bytes& file, const char (&tag)[5], size_t offset, uint32_t value) {
  constexpr size_t kHeaderArea = 16 << 10;
  const size_t area = std::min(file.size(), kHeaderArea);
  for (size_t p = 0; p + 8 + offset + 4 <= area; ++p) {
    if (std::memcmp(&file[p], tag, 4) == 0) {
      bytes::PutU32LE(&file[p + offset], value);
      return true;
    }
  }
  return false;
}

class AviLayout final : public Layout {
 public:
  bool OwnClock() const override { return true; }
  int32_t CodecKind() const override {
    switch (codec_) {
      case AviCodec::kMpeg4: return quorbel::kCodecMpeg4;
      case AviCodec::kXvid: return quorbel::kCodecMpeg4Xvid;
      default: return quorbel::kCodecH264;
    }
  }
  void TuneEncoder(const RecordingOptions& o, EncodeOptions& enc) override {
    codec_ = o.aviCodec;
    enc.codec = EncoderCodec();
    enc.upsideDown = codec_ == AviCodec::kGavc;
  }
  std::string Check(const RecordingOptions& o) const override {
    if (o.aviRate == 0 || o.aviScale == 0) return "the AVI rate and scale must not be 0";
    return CommonCheck(o);
  }
  void FileHeader(Output&, const RecordingOptions&, const PlannedFrame&) override {}
  Bytes FrameHeader(const RecordingOptions&, const PlannedFrame&, uint32_t) override { return {}; }

  bool WriteWholeFile(const RecordingOptions& o, const std::vector<PlannedFrame>& plan, const std::string& path,
                      WrittenRecording& r) override {
    const bool h264 = codec_ == AviCodec::kH264 || codec_ == AviCodec::kGavc;
    std::vector<uint64_t> positions;  // of each frame's chunk data
    std::vector<uint32_t> sizes;
    {
      Muxer mux("avi", path);
      AVStream* st = mux.Ok() ? mux.AddStream(AVMEDIA_TYPE_VIDEO, h264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_MPEG4) : nullptr;
      if (!st) return Fail(r, "cannot start the avi muxer for " + path);
      st->codecpar->width = o.width;
      st->codecpar->height = o.height;
      if (codec_ == AviCodec::kXvid) st->codecpar->codec_tag = FourCC("XVID");
      if (codec_ == AviCodec::kGavc) {
        // A code the muxer does not know, taken as it stands; it then leaves
        // the wrapped frames alone.
        st->codecpar->codec_tag = FourCC("GAVC");
        mux.Context()->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
      }
      st->time_base = AVRational{int(o.aviScale), int(o.aviRate)};
      st->avg_frame_rate = AVRational{int(o.aviRate), int(o.aviScale)};
      if (avformat_write_header(mux.Context(), nullptr) < 0) return Fail(r, "the avi muxer refused the stream");
      if (av_cmp_q(st->time_base, AVRational{int(o.aviScale), int(o.aviRate)}) != 0)
        return Fail(r, "the avi muxer changed the frame rate");
      for (const PlannedFrame& f : plan) {
        const Bytes data = codec_ == AviCodec::kGavc ? GavcFrame(f) : f.encoded->data;
        if (!mux.Write(0, data, f.number, f.key)) return Fail(r, "the avi muxer refused a frame");
        // The chunk's data ends where the muxer stands now, before the pad
        // byte of an odd size.
        positions.push_back(uint64_t(mux.Position()) - data.size() - (data.size() & 1));
        sizes.push_back(uint32_t(data.size()));
      }
      if (!mux.Finish()) return Fail(r, "the avi muxer could not finish " + path);
    }
    Bytes file = ReadFile(path);
    if (o.aviHandlerZero) {
      if (!PatchHeaderField(file, "strh", 12, 0)) return Fail(r, "no stream header to clear");
      if (!WriteFile(path, file)) return Fail(r, "cannot write " + path);
    }

    const uint32_t frameMs = o.aviScale * 1000 / o.aviRate;
    uint32_t indexed = 0;
    for (size_t i = 0; i < plan.size(); ++i) {
      if (plan[i].leading) continue;
      // The muxer's chunk holds exactly the frame: anything else means the
      // positions above are not where it wrote.
      const Bytes data = codec_ == AviCodec::kGavc ? GavcFrame(plan[i]) : plan[i].encoded->data;
      if (positions[i] + sizes[i] > file.size() ||
          std::memcmp(file.data() + positions[i], data.data(), data.size()) != 0)
        return Fail(r, "frame " + std::to_string(i) + " is not where the avi muxer was expected to put it");
      const WrittenFrame w = Expected(data.data(), positions[i], sizes[i], indexed++ * frameMs, plan[i]);
      r.index.push_back(w);
    }
    r.fileSize = file.size();
    return true;
  }

 private:
  static bool Fail(WrittenRecording& r, std::string error) {
    r.error = std::move(error);
    return true;
  }

  AviCodec codec_ = AviCodec::kMpeg4;
};

// ---- MPEG program streams (FormatIds 37 and 48) ----

// The video payload bytes of a program stream with the file offset of each
// payload run; the walk a demuxer does, here to learn where the muxer put the
// elementary stream.
struct PayloadRun {
  uint64_t fileOffset;
  uint64_t esOffset;
  uint64_t length;
};

std::vector<PayloadRun> VideoPayloadRuns(const Bytes& ps, Bytes& es) {
  std::vector<PayloadRun> runs;
  size_t p = 0;
  while (p + 4 <= ps.size()) {
    if (ps[p] != 0 || ps[p + 1] != 0 || ps[p + 2] != 1) return {};
    const uint8_t id = ps[p + 3];
    if (id == 0xBA) {
      p += 14 + (ps[p + 13] & 7);
      continue;
    }
    if (id == 0xB9) {
      p += 4;
      continue;
    }
    const size_t end = p + 6 + bytes::U16BE(&ps[p + 4]);
    if (end > ps.size()) return {};
    if (id >= 0xE0 && id <= 0xEF) {
      const size_t payload = p + 9 + ps[p + 8];
      runs.push_back({payload, es.size(), end - payload});
      es.insert(es.end(), ps.begin() + std::ptrdiff_t(payload), ps.begin() + std::ptrdiff_t(end));
    }
    p = end;
  }
  return runs;
}

uint64_t FileOffsetOf(const std::vector<PayloadRun>& runs, uint64_t esOffset) {
  for (const PayloadRun& run : runs)
    if (esOffset >= run.esOffset && esOffset < run.esOffset + run.length)
      return run.fileOffset + (esOffset - run.esOffset);
  return UINT64_MAX;
}

// Where the reader starts an MPEG-4 frame inside its packet: the first video
// object or video object layer start code before the picture, else the
// picture start code.
size_t Mpeg4FrameStart(const Bytes& es) {
  for (size_t p = 0; p + 4 <= es.size(); ++p) {
    if (es[p] != 0 || es[p + 1] != 0 || es[p + 2] != 1) continue;
    if (es[p + 3] <= 0x1F || es[p + 3] == 0xB6) return p;
  }
  return 0;
}

// An MPEG audio frame header and silence: what an audio-only pack carries.
Bytes AudioPacket() {
  Bytes a(417, 0);
  a[0] = 0xFF;
  a[1] = 0xFD;  // MPEG-1 Layer II, no CRC
  a[2] = 0x84;  // 128 kbit/s, 48 kHz
  a[3] = 0xC4;
  return a;
}

class ProgramStreamLayout final : public Layout {
 public:
  explicit ProgramStreamLayout(bool h264) : h264_(h264) {}
  bool OwnClock() const override { return false; }
  int32_t CodecKind() const override { return h264_ ? quorbel::kCodecH264 : quorbel::kCodecMpeg4; }
  void ReportedSize(const RecordingOptions&, int32_t& width, int32_t& height) const override {
    width = h264_ ? 0 : 352;  // FormatId 37 states 352 x 288 whatever the stream holds
    height = h264_ ? 0 : 288;
  }
  std::string Check(const RecordingOptions& o) const override { return CommonCheck(o); }
  void FileHeader(Output&, const RecordingOptions&, const PlannedFrame&) override {}
  Bytes FrameHeader(const RecordingOptions&, const PlannedFrame&, uint32_t) override { return {}; }

  bool WriteWholeFile(const RecordingOptions& o, const std::vector<PlannedFrame>& plan, const std::string& path,
                      WrittenRecording& r) override {
    if (h264_) {
      WriteFramePerPack(o, plan, path, r);
      return true;
    }
    Bytes ps;
    std::vector<uint64_t> frameStarts;  // file offset where the reader starts each planned frame
    if (!WriteWholeStream(o, plan, ps, frameStarts, r.error)) return true;
    uint32_t time = 0;
    for (size_t i = 0; i < plan.size(); ++i) {
      const uint64_t end = i + 1 < plan.size() ? frameStarts[i + 1] : ps.size();
      if (plan[i].leading) continue;
      r.index.push_back(Expected(ps.data() + frameStarts[i], frameStarts[i], uint32_t(end - frameStarts[i]), time, plan[i]));
      time += 40;
    }
    if (!WriteFile(path, ps)) r.error = "cannot write " + path;
    r.fileSize = ps.size();
    return true;
  }

 private:
  // One pack carries a FormatId 48 frame: its PES length field bounds it.
  static constexpr uint64_t kMaxPackPayload = 60000;

  static bool Mux(Muxer& mux, bool video, bool h264, const RecordingOptions& o, int packetSize) {
    AVStream* st = video ? mux.AddStream(AVMEDIA_TYPE_VIDEO, h264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_MPEG4)
                         : mux.AddStream(AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP2);
    if (!st) return false;
    if (video) {
      st->codecpar->width = o.width;
      st->codecpar->height = o.height;
    } else {
      st->codecpar->sample_rate = 48000;
      av_channel_layout_default(&st->codecpar->ch_layout, 2);
      st->codecpar->bit_rate = 128000;
    }
    st->time_base = AVRational{1, 25};
    if (packetSize > 0) mux.Context()->packet_size = unsigned(packetSize);
    return avformat_write_header(mux.Context(), nullptr) >= 0;
  }

  // FormatId 37: the whole recording through one muxer, which packs the
  // stream into 2048-byte packs regardless of frame boundaries.
  bool WriteWholeStream(const RecordingOptions& o, const std::vector<PlannedFrame>& plan, Bytes& ps,
                        std::vector<uint64_t>& frameStarts, std::string& error) {
    Muxer mux("vob", "");
    if (!mux.Ok() || !Mux(mux, true, false, o, 0)) return (error = "the vob muxer refused the stream", false);
    Bytes expectedEs;
    std::vector<uint64_t> esStarts;
    for (const PlannedFrame& f : plan) {
      esStarts.push_back(expectedEs.size() + Mpeg4FrameStart(f.encoded->data));
      expectedEs.insert(expectedEs.end(), f.encoded->data.begin(), f.encoded->data.end());
      if (!mux.Write(0, f.encoded->data, f.number, f.key)) return (error = "the vob muxer refused a frame", false);
    }
    if (!mux.Finish()) return (error = "the vob muxer could not finish", false);
    ps = mux.Memory();
    Bytes es;
    const std::vector<PayloadRun> runs = VideoPayloadRuns(ps, es);
    if (es != expectedEs) return (error = "the vob muxer's payloads differ from the frames given", false);
    for (uint64_t s : esStarts) {
      frameStarts.push_back(FileOffsetOf(runs, s));
      if (frameStarts.back() == UINT64_MAX) return (error = "a frame start is in no video payload", false);
    }
    return true;
  }

  // FormatId 48: each frame through a muxer of its own, whose pack size fits
  // the frame, so every frame starts a pack and fills only one. Audio-only
  // packs go between some frames as filler; they belong to the frame before.
  // Written as it goes: benchmark files are large.
  void WriteFramePerPack(const RecordingOptions& o, const std::vector<PlannedFrame>& plan, const std::string& path,
                         WrittenRecording& r) {
    constexpr int kPackOverhead = 256;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    Bytes pending;  // the open frame's bytes
    const PlannedFrame* pendingFrame = nullptr;
    uint64_t written = 0;
    uint32_t time = 0;
    auto closeFrame = [&] {
      if (pendingFrame && !pendingFrame->leading) {
        r.index.push_back(Expected(pending.data(), written, uint32_t(pending.size()), time, *pendingFrame));
        time += 40;
      }
      out.write(reinterpret_cast<const char*>(pending.data()), std::streamsize(pending.size()));
      written += pending.size();
      pending.clear();
    };
    for (const PlannedFrame& f : plan) {
      if (f.number > 0 && o.filler && f.number % 5 == 3) {
        Muxer audio("vob", "");
        if (!audio.Ok() || !Mux(audio, false, false, o, 0) || !audio.Write(0, AudioPacket(), f.number, true) ||
            !audio.Finish()) {
          r.error = "the vob muxer refused an audio packet";
          return;
        }
        pending.insert(pending.end(), audio.Memory().begin(), audio.Memory().end());
      }
      const Bytes& data = f.encoded->data;
      if (data.size() > kMaxPackPayload) {
        r.error = "frame " + std::to_string(f.number) + " does not fit one pack; use a smaller picture";
        return;
      }
      Muxer mux("vob", "");
      const int packetSize = int(data.size()) + kPackOverhead;
      if (!mux.Ok() || !Mux(mux, true, true, o, packetSize) || !mux.Write(0, data, f.number, f.key) || !mux.Finish()) {
        r.error = "the vob muxer refused a frame";
        return;
      }
      Bytes es;
      const std::vector<PayloadRun> runs = VideoPayloadRuns(mux.Memory(), es);
      if (es != data || runs.size() != 1) {
        r.error = "the vob muxer split a frame over packs";
        return;
      }
      closeFrame();
      pendingFrame = &f;
      pending = mux.Memory();
    }
    closeFrame();
    r.fileSize = written;
    if (!out.flush()) r.error = "cannot write " + path;
  }

  bool h264_;
};

// ---- H.264 in 32-byte blocks (FormatId 54) ----

struct Nal {
  const uint8_t* data;
  size_t size;
};

// The NAL units of an Annex B access unit, without start codes or trailing
// zero bytes.
std::vector<Nal> SplitNals(const Bytes& au) {
  std::vector<Nal> nals;
  size_t start = SIZE_MAX;
  for (size_t p = 0; p + 3 <= au.size(); ++p) {
    if (au[p] == 0 && au[p + 1] == 0 && au[p + 2] == 1) {
      if (start != SIZE_MAX) nals.push_back({au.data() + start, p - start});
      start = p + 3;
      p += 2;
    }
  }
  if (start != SIZE_MAX) nals.push_back({au.data() + start, au.size() - start});
  for (Nal& n : nals)
    while (n.size > 0 && n.data[n.size - 1] == 0) --n.size;
  return nals;
}

class BlockH264Layout final : public Layout {
 public:
  static constexpr size_t kBlock = 32;

  bool OwnClock() const override { return false; }
  int32_t CodecKind() const override { return quorbel::kCodecH264; }
  void ReportedSize(const RecordingOptions&, int32_t& width, int32_t& height) const override { width = height = 0; }
  // Enough slices that even one picture passes the probe's count.
  void TuneEncoder(const RecordingOptions&, EncodeOptions& enc) override { enc.minSlices = 11; }
  std::string Check(const RecordingOptions& o) const override { return CommonCheck(o); }
  void FileHeader(Output&, const RecordingOptions&, const PlannedFrame&) override {}
  Bytes FrameHeader(const RecordingOptions&, const PlannedFrame&, uint32_t) override { return {}; }

  bool WriteWholeFile(const RecordingOptions&, const std::vector<PlannedFrame>& plan, const std::string& path,
                      WrittenRecording& r) override {
    Bytes file;
    std::vector<uint64_t> starts;
    for (const PlannedFrame& f : plan) {
      starts.push_back(file.size());
      bool first = true, firstSlice = true;
      for (const Nal& nal : SplitNals(f.encoded->data)) {
        if (nal.size == 0) continue;
        const uint8_t type = nal.data[0] & 0x1F;
        const bool slice = type == 1 || type == 5;
        // A frame begins with a four-byte start code; so do the parameter
        // sets and the first slice. Other units (SEI, further slices) get
        // three-byte ones, which never begin a frame.
        if (first && type != 7 && !slice) continue;  // nothing may come before the unit that begins the frame
        const bool longCode = type == 7 || type == 8 || (slice && firstSlice);
        if (slice) firstSlice = false;
        first = false;
        if (longCode) file.push_back(0);
        file.insert(file.end(), {0, 0, 1});
        file.insert(file.end(), nal.data, nal.data + nal.size);
        file.resize((file.size() + kBlock - 1) / kBlock * kBlock, 0);
      }
      if (first) {
        r.error = "frame " + std::to_string(f.number) + " has no slice";
        return true;
      }
    }
    // An end-of-stream unit closes the last frame (the open frame at the end
    // of the file is not indexed).
    const size_t end = file.size();
    file.insert(file.end(), {0, 0, 0, 1, 0x0B});
    file.resize(end + kBlock, 0);
    uint32_t time = 0;
    for (size_t i = 0; i < plan.size(); ++i) {
      if (plan[i].leading) continue;
      const uint64_t next = i + 1 < plan.size() ? starts[i + 1] : end;
      r.index.push_back(Expected(file.data() + starts[i], starts[i], uint32_t(next - starts[i]), time, plan[i]));
      time += 40;
    }
    if (!WriteFile(path, file)) r.error = "cannot write " + path;
    r.fileSize = file.size();
    return true;
  }
};

}  // namespace

std::unique_ptr<Layout> NewContainerLayout(int formatId) {
  switch (formatId) {
    case 36: return std::make_unique<AviLayout>();
    case 37: return std::make_unique<ProgramStreamLayout>(false);
    case 48: return std::make_unique<ProgramStreamLayout>(true);
    case 54: return std::make_unique<BlockH264Layout>();
    default: return nullptr;
  }
}

}  // namespace samplegen::layout
