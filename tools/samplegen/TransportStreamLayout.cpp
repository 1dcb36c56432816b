// FormatId 24: an MPEG transport stream from libavformat's mpegts muxer. The
// expected index comes from where the muxer put each video unit start, seen
// as its output passes through our own I/O context frame by frame.
#include "tools/samplegen/TransportStreamLayout.h"

#include <cstdio>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
}

namespace samplegen::layout {
namespace {

// Writes the whole file itself, so the per-frame header hooks stay empty. The index is derived
// from where the muxer's own output places each video unit start.
class Layout24 final : public Layout {
 public:
  static constexpr int kVideoPid = 0x100;
  bool OwnClock() const override { return false; }
  int32_t CodecKind() const override { return quorbel::kCodecH264; }
  // Reports a size of 0 x 0.
  void ReportedSize(const RecordingOptions&, int32_t& w, int32_t& h) const override { w = h = 0; }
  std::string Check(const RecordingOptions& o) const override {
    if (o.bFrames > 0) return "FormatId 24 is written without B-frames";
    if (o.truncateLastFrameBy > 0) return "a cut-off last frame is not written for FormatId 24";
    return Layout::Check(o);
  }
  void FileHeader(Output&, const RecordingOptions&, const PlannedFrame&) override {}
  Bytes FrameHeader(const RecordingOptions&, const PlannedFrame&, uint32_t) override { return {}; }

  // Returns true on every path, including failures, which are carried in r.error.
  bool WriteWholeFile(const RecordingOptions& o, const std::vector<PlannedFrame>& plan, const std::string& path,
                      WrittenRecording& r) override {
    Sink sink;
    sink.file = std::fopen(path.c_str(), "wb");
    if (!sink.file) {
      r.error = "cannot create " + path;
      return true;
    }
    r.error = Mux(o, plan, sink);
    // The close is checked as well because buffered data may fail only when flushed there.
    if (std::fclose(sink.file) != 0 || sink.failed) r.error = "cannot write " + path;
    if (!r.ok()) return true;
    r.fileSize = sink.written;
    // Each frame spans the packets from its unit start to the next; the
    // last one, which no unit start closes, keeps size 0.
    uint32_t time = 0;
    for (size_t i = 0; i < plan.size(); ++i) {
      const PlannedFrame& f = plan[i];
      // Leading frames are still muxed and still own a slot in unitStarts, so offsets are looked
      // up by plan index.
      if (f.leading) continue;
      WrittenFrame w;
      w.offset = sink.unitStarts[i];
      // For example, unit starts at 376 and 1316 give a size of 940.
      w.size = i + 1 < plan.size() ? uint32_t(sink.unitStarts[i + 1] - w.offset) : 0;
      w.time = time;
      w.key = f.key;
      // The muxer puts an access unit delimiter in front of every frame.
      Bytes decoded = {0, 0, 0, 1, 0x09, 0xF0};
      decoded.insert(decoded.end(), f.encoded->data.begin(), f.encoded->data.end());
      w.adler32 = w.size ? Adler32(decoded.data(), decoded.size()) : Adler32(nullptr, 0);
      w.sourceIndex = f.sourceIndex;
      r.index.push_back(w);
      // One frame is 40 ms at 25 fps, and this time advances only for indexed frames.
      time += 40;
    }
    return true;
  }

 private:
  // The muxer's output: where it goes, how much went, and the offset of the
  // packet that starts each video unit, in the order the frames were given.
  struct Sink {
    std::FILE* file = nullptr;
    uint64_t written = 0;
    bool failed = false;
    std::vector<uint64_t> unitStarts;
    size_t framesGiven = 0;
  };

  // AVIO write callback: takes the PID from the low 13 bits of bytes 1 and 2 of each 188-byte
  // packet, and bit 0x40 of byte 1 as the payload unit start. A start is recorded only while fewer
  // starts than frames given exist, so one is kept per frame. It always reports the full length
  // written, and a short fwrite sets failed instead.
  static int WritePackets(void* opaque, uint8_t* data, int length) {
    Sink& s = *static_cast<Sink*>(opaque);
    for (int i = 0; i + 188 <= length; i += 188) {
      const uint8_t* p = data + i;
      const int pid = ((p[1] & 0x1F) << 8) | p[2];
      if (pid == kVideoPid && (p[1] & 0x40) && s.unitStarts.size() < s.framesGiven)
        s.unitStarts.push_back(s.written + uint64_t(i));
    }
    if (std::fwrite(data, 1, size_t(length), s.file) != size_t(length)) s.failed = true;
    s.written += uint64_t(length);
    return length;
  }

  static std::string Mux(const RecordingOptions& o, const std::vector<PlannedFrame>& plan, Sink& sink) {
    AVFormatContext* ctx = nullptr;
    if (avformat_alloc_output_context2(&ctx, nullptr, "mpegts", nullptr) < 0 || !ctx) return "no mpegts muxer";
    // The format context does not free a caller-supplied AVIO context, so the deleter frees its
    // buffer and context first.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> owner(ctx, [](AVFormatContext* c) {
      if (c->pb) {
        av_freep(&c->pb->buffer);
        avio_context_free(&c->pb);
      }
      avformat_free_context(c);
    });
    // With a multiple of 188 and a muxer writing whole packets, each callback receives data
    // beginning on a packet boundary.
    constexpr int kBuffer = 188 * 64;
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kBuffer));
    ctx->pb = avio_alloc_context(buffer, kBuffer, 1, &sink, nullptr, &WritePackets, nullptr);
    if (!ctx->pb) return av_free(buffer), "no memory for the muxer's output";
    ctx->flags |= AVFMT_FLAG_BITEXACT;
    AVStream* st = avformat_new_stream(ctx, nullptr);
    if (!st) return "no memory for a stream";
    // The mpegts muxer uses the stream id as the PID, which is what WritePackets scans for.
    st->id = kVideoPid;
    st->time_base = AVRational{1, 25};
    st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    st->codecpar->codec_id = AV_CODEC_ID_H264;
    st->codecpar->width = o.width;
    st->codecpar->height = o.height;
    if (avformat_write_header(ctx, nullptr) < 0) return "the mpegts muxer refused the stream";
    AVPacket* pkt = av_packet_alloc();
    std::string error;
    for (size_t i = 0; i < plan.size() && error.empty(); ++i) {
      const PlannedFrame& f = plan[i];
      av_packet_unref(pkt);
      if (av_new_packet(pkt, int(f.encoded->data.size())) < 0) {
        error = "no memory for a packet";
        break;
      }
      std::memcpy(pkt->data, f.encoded->data.data(), f.encoded->data.size());
      pkt->stream_index = 0;
      // The muxer may replace the time base in write_header, so frame numbers are rescaled: with
      // 1/90000, frame 3 becomes 10800.
      pkt->pts = pkt->dts = av_rescale_q(int64_t(i), AVRational{1, 25}, st->time_base);
      pkt->duration = av_rescale_q(1, AVRational{1, 25}, st->time_base);
      if (f.key) pkt->flags |= AV_PKT_FLAG_KEY;
      // Raised before writing so the callback may record this frame's unit start.
      sink.framesGiven = i + 1;
      if (av_write_frame(ctx, pkt) < 0) error = "the muxer refused frame " + std::to_string(i);
      // Flushing pushes the frame through WritePackets so its unit start exists before the check
      // below.
      avio_flush(ctx->pb);
      if (error.empty() && sink.unitStarts.size() != i + 1) error = "the muxer wrote no unit start for a frame";
    }
    av_packet_free(&pkt);
    // The trailer is written only if every frame went in.
    if (error.empty() && av_write_trailer(ctx) < 0) error = "the muxer could not finish the file";
    avio_flush(ctx->pb);
    return error;
  }
};

}  // namespace

std::unique_ptr<Layout> NewTransportStreamLayout() { return std::make_unique<Layout24>(); }

}  // namespace samplegen::layout
