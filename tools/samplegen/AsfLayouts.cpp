// ASF files (FormatId 52) written whole by libavformat's asf muxer into
// memory. Where the muxer put each frame is read back from its data packets:
// only the one packet layout this muxer writes is accepted, and every frame's
// payloads must join up to the bytes that were fed, so the expected index
// stands on what the muxer did, not on a second reader.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/ByteOrder.h"
#include "player/readers/CodecKind.h"
#include "tools/samplegen/IndexTable.h"
#include "tools/samplegen/LayoutWriter.h"

namespace samplegen::layout {
namespace {

using bytes::U16LE;
using bytes::U32LE;
using bytes::U64LE;

constexpr int kMuxerPacketSize = 3200;  // the asf muxer's default
// 320 bytes of 16-bit mono samples at 8000 Hz, 20 ms of sound, go in front of each video frame on
// every audio stream.
constexpr int kAudioBytesPerFrame = 320;
// The index time step is derived once more than this many frames have been closed, so the packet
// clock is averaged over many frames.
constexpr uint32_t kFramesBeforeStep = 500;

// The muxer's output, in memory, with the seeks it makes to finish the header.
struct MemoryFile {
  std::vector<uint8_t> bytes;
  size_t pos = 0;

  // Writes past the end grow the vector; writes after a backward seek overwrite what the muxer
  // wrote before, which is how it finishes the header.
  static int Write(void* opaque, uint8_t* data, int size) {
    auto* f = static_cast<MemoryFile*>(opaque);
    if (f->pos + size_t(size) > f->bytes.size()) f->bytes.resize(f->pos + size_t(size));
    std::memcpy(f->bytes.data() + f->pos, data, size_t(size));
    f->pos += size_t(size);
    return size;
  }
  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(opaque);
    if (whence & AVSEEK_SIZE) return int64_t(f->bytes.size());
    // The low two bits of whence select SEEK_SET, SEEK_CUR or SEEK_END with other flags masked
    // off; a position before 0 fails with -1, one past the end is allowed and the next Write grows
    // the vector to reach it.
    const int64_t base = (whence & 3) == SEEK_CUR ? int64_t(f->pos) : (whence & 3) == SEEK_END ? int64_t(f->bytes.size()) : 0;
    if (base + offset < 0) return -1;
    f->pos = size_t(base + offset);
    return int64_t(f->pos);
  }
};

// avformat_free_context does not free pb, so the custom I/O context and its buffer are freed
// first.
struct ContextFree {
  void operator()(AVFormatContext* c) const {
    if (c->pb) {
      av_freep(&c->pb->buffer);
      avio_context_free(&c->pb);
    }
    avformat_free_context(c);
  }
};

// Writes the planned frames with the asf muxer; audio packets of each audio
// stream go in front of every frame. Empty on failure (error says why).
std::vector<uint8_t> Mux(const RecordingOptions& o, const std::vector<PlannedFrame>& plan, std::string& error) {
  AVFormatContext* raw = nullptr;
  if (avformat_alloc_output_context2(&raw, nullptr, "asf", nullptr) < 0 || !raw) {
    error = "libavformat has no asf muxer";
    return {};
  }
  std::unique_ptr<AVFormatContext, ContextFree> ctx(raw);
  MemoryFile file;
  constexpr int kBuffer = 1 << 16;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBuffer));
  ctx->pb = avio_alloc_context(buffer, kBuffer, 1, &file, nullptr, &MemoryFile::Write, &MemoryFile::Seek);
  if (!ctx->pb) {
    av_free(buffer);
    error = "out of memory";
    return {};
  }
  ctx->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;
  // "KDH4" is no code libavformat knows for H.264; it is written as given.
  ctx->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;

  // Audio streams are added first, so the video stream takes index asfAudioStreams.
  for (int a = 0; a < o.asfAudioStreams; ++a) {
    AVStream* st = avformat_new_stream(ctx.get(), nullptr);
    st->time_base = AVRational{1, 1000};
    AVCodecParameters* par = st->codecpar;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = AV_CODEC_ID_PCM_S16LE;
    par->sample_rate = 8000;
    av_channel_layout_default(&par->ch_layout, 1);
    par->bits_per_coded_sample = 16;
    par->block_align = 2;
    par->bit_rate = 128000;
  }
  AVStream* video = avformat_new_stream(ctx.get(), nullptr);
  video->time_base = AVRational{1, 1000};
  video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  video->codecpar->codec_id = o.asfH264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_MPEG4;
  video->codecpar->codec_tag = o.asfH264 ? bytes::FourCC("KDH4") : bytes::FourCC("M4S2");
  video->codecpar->width = o.width;
  video->codecpar->height = o.height;

  AVDictionary* options = nullptr;
  // 0 keeps the muxer's default of 3200 bytes, which kMuxerPacketSize must match for the
  // read-back.
  if (o.asfPacketSize != 0) av_dict_set_int(&options, "packet_size", o.asfPacketSize, 0);
  const int opened = avformat_write_header(ctx.get(), &options);
  av_dict_free(&options);
  if (opened < 0) {
    error = "the asf muxer refused the streams";
    return {};
  }
  AVPacket* packet = av_packet_alloc();
  const std::vector<uint8_t> audio(kAudioBytesPerFrame, 0x11);
  bool failed = false;
  for (const PlannedFrame& f : plan) {
    // Frames are 40 ms apart, 25 per second: frame 7 is at 280 ms.
    const int64_t time = int64_t(f.number) * 40;
    // a runs over all streams, the last being video, so each frame's audio packets come before its
    // video packet; with two audio streams a = 0 and 1 write audio and a = 2 the video.
    for (int a = 0; a <= o.asfAudioStreams && !failed; ++a) {
      const bool isVideo = a == o.asfAudioStreams;
      const std::vector<uint8_t>& data = isVideo ? f.encoded->data : audio;
      av_packet_unref(packet);
      if (av_new_packet(packet, int(data.size())) < 0) {
        failed = true;
        break;
      }
      std::memcpy(packet->data, data.data(), data.size());
      packet->stream_index = a;
      // Writing the header may change a stream's time base, so times in milliseconds are rescaled
      // to the base the stream ended up with.
      packet->pts = packet->dts = av_rescale_q(time, AVRational{1, 1000}, ctx->streams[a]->time_base);
      packet->duration = av_rescale_q(40, AVRational{1, 1000}, ctx->streams[a]->time_base);
      packet->flags = isVideo && f.key ? AV_PKT_FLAG_KEY : 0;
      failed = av_write_frame(ctx.get(), packet) < 0;
    }
  }
  av_packet_free(&packet);
  // The trailer is written even after a failed packet so the muxer is finished; the output is
  // dropped either way.
  if (av_write_trailer(ctx.get()) < 0 || failed) {
    error = "the asf muxer failed";
    return {};
  }
  // Flushing moves what avio still buffers into file.bytes before they are returned.
  avio_flush(ctx->pb);
  return std::move(file.bytes);
}

// The frames of the video stream as the muxer laid them out, read from its
// packets: error correction 0x82 00 00, length flags with only the
// multiple-payload bit and a byte or word padding length, property flags
// 0x5D, word payload lengths, 8 bytes of replicated data.
class PacketReadBack {
 public:
  PacketReadBack(const std::vector<uint8_t>& file, const std::vector<PlannedFrame>& plan, uint32_t videoStream)
      : file_(file), plan_(plan), videoStream_(videoStream) {}

  // The header object's 64-bit size at offset 16 is where the data object starts; the data
  // object's packet count lies 40 bytes in, and its packets start 50 bytes in.
  std::string Read(uint32_t packetSize, WrittenRecording& r) {
    if (file_.size() < 30) return "no header object";
    const uint64_t data = U64LE(&file_[16]);
    if (data + 50 > file_.size()) return "no data object";
    const uint64_t packets = U64LE(&file_[size_t(data) + 40]);
    const uint64_t first = data + 50;
    if (first + packets * packetSize > file_.size()) return "the data packets run past the file";
    uint32_t clockEnd = 0;
    for (uint64_t i = 0; i < packets; ++i) {
      const size_t at = size_t(first + i * packetSize);
      std::string e = ReadPacket(at, packetSize, clockEnd);
      if (!e.empty()) return "packet " + std::to_string(i) + ": " + e;
      // The step is fixed from the first packet after which more than 500 frames are closed; the
      // frame still open is not counted.
      if (step_ < 0 && closed_.size() > kFramesBeforeStep) SetStep(clockEnd);
    }
    Close();
    // A recording of 500 frames or fewer never sets the step, and its index times stay 0.
    if (step_ < 0 && closed_.size() > kFramesBeforeStep) SetStep(clockEnd);
    if (closed_.size() != plan_.size()) return "the packets hold " + std::to_string(closed_.size()) + " frames";
    for (size_t n = 0; n < closed_.size(); ++n) {
      const Frame& f = closed_[n];
      // Comparing with the fed bytes shows the payloads were joined in the right order.
      if (f.data != plan_[n].encoded->data) return "frame " + std::to_string(n) + " differs from what was fed";
      WrittenFrame w;
      // A frame runs from its first payload header to the end of its last payload, so when it
      // spans packets its size includes the packet headers and padding between them.
      w.offset = f.start;
      w.size = uint32_t(f.end - f.start);
      w.time = step_ < 0 ? 0 : uint32_t(n) * uint32_t(step_);
      w.key = plan_[n].key;
      w.adler32 = Adler32(&file_[f.start], w.size);
      w.sourceIndex = plan_[n].sourceIndex;
      r.index.push_back(w);
    }
    return {};
  }

 private:
  struct Frame {
    size_t start = 0, end = 0;
    uint32_t objectNumber = 0;
    std::vector<uint8_t> data;
  };

  std::string ReadPacket(size_t at, uint32_t packetSize, uint32_t& clockEnd) {
    const uint8_t* p = &file_[at];
    if (p[0] != 0x82 || p[1] != 0 || p[2] != 0) return "unexpected error correction data";
    const uint8_t lengthFlags = p[3];
    if ((lengthFlags & ~0x19) != 0 || (lengthFlags & 0x18) == 0x18 || p[4] != 0x5D) return "unexpected packet flags";
    size_t pos = 5;
    uint32_t padding = 0;
    if (lengthFlags & 0x08) padding = p[pos++];
    if (lengthFlags & 0x10) padding = U16LE(p + pos), pos += 2;
    // Send time plus duration is the clock at the end of this packet: send time 19960 and duration
    // 40 give 20000.
    clockEnd = U32LE(p + pos) + U16LE(p + pos + 4);
    pos += 6;
    const bool multiple = lengthFlags & 1;
    uint32_t payloads = 1;
    if (multiple) {
      // The top two bits of the payload flags give the length type, 2 meaning words; the low six
      // bits count the payloads.
      if ((p[pos] >> 6) != 2) return "payload lengths are not words";
      payloads = p[pos++] & 0x3F;
    }
    // Padding sits at the end of the packet, so payloads stop that many bytes short of it.
    const size_t payloadsEnd = packetSize - padding;
    for (uint32_t n = 0; n < payloads; ++n) {
      const size_t header = pos;
      // A payload header is stream, object number, 4-byte offset into the object, replicated data
      // length (8 expected) and its 8 bytes: 15 bytes, plus 2 for the length when there are
      // several payloads.
      if (pos + (multiple ? 17 : 15) > payloadsEnd || p[pos + 6] != 8) return "unexpected payload header";
      // Bit 7 of the stream byte is the key-frame flag, masked off here.
      const uint32_t stream = p[pos] & 0x7F, objectNumber = p[pos + 1], objectOffset = U32LE(p + pos + 2);
      pos += 15;
      size_t length = payloadsEnd - pos;
      if (multiple) length = U16LE(p + pos), pos += 2;
      if (length > payloadsEnd - pos) return "a payload runs past the packet";
      // Another stream's payload ends the open frame; a video frame cut by it would then restart
      // at a nonzero offset and fail the order check.
      if (stream != videoStream_) {
        Close();
      } else {
        if (!open_ || objectNumber != frame_.objectNumber) {
          Close();
          open_ = true;
          frame_ = {at + header, 0, objectNumber, {}};
        }
        // Each payload must continue exactly where the collected bytes end: after 3000 bytes, the
        // next payload's offset must be 3000.
        if (objectOffset != frame_.data.size()) return "a payload out of order";
        frame_.data.insert(frame_.data.end(), p + pos, p + pos + length);
        frame_.end = at + pos + length;
      }
      pos += length;
    }
    return {};
  }

  void Close() {
    if (open_) closed_.push_back(std::move(frame_));
    open_ = false;
    frame_ = {};
  }

  void SetStep(uint32_t clockEnd) {
    // Rounds the clock per frame to the nearest millisecond, halves down: 20040 ms over 501 frames
    // gives 40.0 and so 40; 20020 gives 39.96 and also 40.
    step_ = int64_t(std::floor(double(clockEnd) / double(closed_.size()) + 0.4999));
  }

  // References: the read-back must not outlive the file and plan it was built over.
  const std::vector<uint8_t>& file_;
  const std::vector<PlannedFrame>& plan_;
  uint32_t videoStream_;
  bool open_ = false;
  Frame frame_;
  std::vector<Frame> closed_;
  int64_t step_ = -1;  // -1: not yet known; the index times stay 0
};

class AsfLayout final : public Layout {
 public:
  void Choose(const RecordingOptions& o) override { h264_ = o.asfH264; }
  bool OwnClock() const override { return true; }
  int32_t CodecKind() const override { return h264_ ? quorbel::kCodecH264 : quorbel::kCodecMpeg4; }

  std::string Check(const RecordingOptions& o) const override {
    if (o.leadingDeltaFrames > 0 || o.truncateLastFrameBy > 0 || o.garbage)
      return "ASF files are written by the muxer without damage";
    if (o.bFrames > 0) return "ASF files are written without B-frames";
    // 126 audio streams plus the video make 127, the most a 7-bit stream number holds.
    if (o.asfAudioStreams < 0 || o.asfAudioStreams > 126) return "ASF holds at most 126 audio streams beside the video";
    if (o.asfPacketSize != 0 && (o.asfPacketSize < 100 || o.asfPacketSize > 65536))
      return "ASF packet sizes run from 100 to 65536 bytes";
    return {};
  }

  void FileHeader(Output&, const RecordingOptions&, const PlannedFrame&) override {}
  Bytes FrameHeader(const RecordingOptions&, const PlannedFrame&, uint32_t) override { return {}; }

  bool WriteWholeFile(const RecordingOptions& o, const std::vector<PlannedFrame>& plan, const std::string& path,
                      WrittenRecording& r) override {
    const std::vector<uint8_t> file = Mux(o, plan, r.error);
    // Failures are reported through r.error; true is returned in every case.
    if (!r.ok()) return true;
    const uint32_t packetSize = o.asfPacketSize != 0 ? o.asfPacketSize : kMuxerPacketSize;
    // The read-back looks for ASF stream number asfAudioStreams + 1, one above the video stream's
    // index.
    PacketReadBack readBack(file, plan, uint32_t(o.asfAudioStreams + 1));
    if (std::string e = readBack.Read(packetSize, r); !e.empty()) {
      r.error = "reading back the ASF packets: " + e;
      return true;
    }
    // The file is written only after the read-back accepted every packet.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    out.close();
    if (!out) r.error = "cannot write " + path;
    r.fileSize = file.size();
    return true;
  }

 private:
  bool h264_ = false;
};

}  // namespace

std::unique_ptr<Layout> NewAsfLayout(int formatId) {
  // Only FormatId 52 gets this layout; any other id gives null.
  return formatId == 52 ? std::make_unique<AsfLayout>() : nullptr;
}

}  // namespace samplegen::layout
