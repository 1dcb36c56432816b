#include "tools/samplegen/MakerRecordings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include "platform/ByteOrder.h"

namespace samplegen {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kFps = 25;

struct SoundPacket {
  Bytes data;
  int64_t pts = 0;  // in samples
};

struct Sound {
  std::vector<SoundPacket> packets;
  AVCodecParameters* parameters = nullptr;
  int sampleRate = 0;
  ~Sound() { avcodec_parameters_free(&parameters); }
};

// A 440 Hz tone of `seconds`, mono, through libavcodec's encoder `name`.
bool EncodeTone(const char* name, int sampleRate, double seconds, Sound& sound) {
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  if (!codec) return false;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->sample_rate = sampleRate;
  context->sample_fmt = AV_SAMPLE_FMT_S16;
  context->bit_rate = 64000;
  av_channel_layout_default(&context->ch_layout, 1);
  context->time_base = AVRational{1, sampleRate};
  bool ok = avcodec_open2(context, codec, nullptr) >= 0;
  const int perFrame = context->frame_size > 0 ? context->frame_size : sampleRate / kFps;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  auto drain = [&] {
    while (avcodec_receive_packet(context, packet) >= 0) {
      sound.packets.push_back({Bytes(packet->data, packet->data + packet->size), packet->pts});
      av_packet_unref(packet);
    }
  };
  const int total = int(seconds * sampleRate);
  for (int at = 0; ok && at + perFrame <= total; at += perFrame) {
    frame->format = AV_SAMPLE_FMT_S16;
    frame->nb_samples = perFrame;
    frame->sample_rate = sampleRate;
    av_channel_layout_default(&frame->ch_layout, 1);
    ok = av_frame_get_buffer(frame, 0) >= 0;
    if (!ok) break;
    auto* samples = reinterpret_cast<int16_t*>(frame->data[0]);
    for (int i = 0; i < perFrame; ++i)
      samples[i] = int16_t(8000.0 * std::sin(2.0 * M_PI * 440.0 * double(at + i) / sampleRate));
    frame->pts = at;
    ok = avcodec_send_frame(context, frame) >= 0;
    av_frame_unref(frame);
    drain();
  }
  avcodec_send_frame(context, nullptr);
  drain();
  if (ok) {
    sound.parameters = avcodec_parameters_alloc();
    avcodec_parameters_from_context(sound.parameters, context);
    sound.sampleRate = sampleRate;
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&context);
  return ok;
}

int AppendToBytes(void* opaque, uint8_t* data, int size) {
  auto* out = static_cast<Bytes*>(opaque);
  out->insert(out->end(), data, data + size);
  return size;
}

// The video (and sound) as an MPEG-2 program stream from the "vob" muxer.
std::string ProgramStream(const MakerRecordingOptions& o, const EncodedVideo& video, const Sound* sound, Bytes& out) {
  AVFormatContext* muxer = nullptr;
  if (avformat_alloc_output_context2(&muxer, nullptr, "vob", nullptr) < 0) return "no vob muxer";
  constexpr int kBufferSize = 4096;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
  muxer->pb = avio_alloc_context(buffer, kBufferSize, 1, &out, nullptr, &AppendToBytes, nullptr);
  AVStream* v = avformat_new_stream(muxer, nullptr);
  v->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  v->codecpar->codec_id = o.codec == Codec::H264   ? AV_CODEC_ID_H264
                          : o.codec == Codec::H265 ? AV_CODEC_ID_HEVC
                                                   : AV_CODEC_ID_MPEG4;
  v->codecpar->width = o.width;
  v->codecpar->height = o.height;
  v->time_base = AVRational{1, kFps};
  AVStream* a = nullptr;
  if (sound) {
    a = avformat_new_stream(muxer, nullptr);
    avcodec_parameters_copy(a->codecpar, sound->parameters);
    a->time_base = AVRational{1, sound->sampleRate};
  }
  std::string error;
  if (avformat_write_header(muxer, nullptr) < 0) error = "the vob muxer refused the streams";
  AVPacket* packet = av_packet_alloc();
  size_t nextSound = 0;
  for (size_t n = 0; error.empty() && n < video.frames.size(); ++n) {
    // Sound up to the picture's time goes first.
    while (sound && nextSound < sound->packets.size() &&
           sound->packets[nextSound].pts * kFps <= int64_t(n) * sound->sampleRate) {
      const SoundPacket& s = sound->packets[nextSound++];
      av_new_packet(packet, int(s.data.size()));
      std::copy(s.data.begin(), s.data.end(), packet->data);
      packet->stream_index = a->index;
      packet->pts = packet->dts = av_rescale_q(s.pts, AVRational{1, sound->sampleRate}, a->time_base);
      if (av_interleaved_write_frame(muxer, packet) < 0) error = "the vob muxer refused a sound packet";
    }
    const EncodedFrame& f = video.frames[n];
    av_new_packet(packet, int(f.data.size()));
    std::copy(f.data.begin(), f.data.end(), packet->data);
    packet->stream_index = v->index;
    packet->pts = packet->dts = av_rescale_q(int64_t(n), AVRational{1, kFps}, v->time_base);
    if (f.key) packet->flags |= AV_PKT_FLAG_KEY;
    if (error.empty() && av_interleaved_write_frame(muxer, packet) < 0) error = "the vob muxer refused a picture";
  }
  av_packet_free(&packet);
  if (error.empty() && av_write_trailer(muxer) < 0) error = "the vob muxer could not finish";
  avio_flush(muxer->pb);
  av_freep(&muxer->pb->buffer);
  avio_context_free(&muxer->pb);
  avformat_free_context(muxer);
  return error;
}

// Seconds packed as the packets' date word, from 2024-01-02 03:04:05.
uint32_t DhavDate(int64_t seconds) {
  const int64_t s = 5 + 4 * 60 + 3 * 3600 + seconds;
  const uint32_t sec = uint32_t(s % 60), min = uint32_t(s / 60 % 60), hour = uint32_t(s / 3600 % 24);
  const uint32_t day = uint32_t(2 + s / 86400);  // short recordings stay within the month
  return sec | (min << 6) | (hour << 12) | (day << 17) | (1u << 22) | (24u << 26);
}

void PutDhav(Bytes& out, uint8_t type, uint32_t number, int64_t ms, const Bytes& extension, const Bytes& payload) {
  const uint32_t length = uint32_t(24 + extension.size() + payload.size() + 8);
  uint8_t h[24] = {'D', 'H', 'A', 'V', type, 0, 0, 0};
  bytes::PutU32LE(h + 8, number);
  bytes::PutU32LE(h + 12, length);
  bytes::PutU32LE(h + 16, DhavDate(ms / 1000));
  bytes::PutU16LE(h + 20, uint16_t(ms));
  h[22] = uint8_t(extension.size());
  uint8_t sum = 0;
  for (int i = 0; i < 23; ++i) sum = uint8_t(sum + h[i]);
  h[23] = sum;
  out.insert(out.end(), h, h + 24);
  out.insert(out.end(), extension.begin(), extension.end());
  out.insert(out.end(), payload.begin(), payload.end());
  uint8_t trailer[8] = {'d', 'h', 'a', 'v'};
  bytes::PutU32LE(trailer + 4, length);
  out.insert(out.end(), trailer, trailer + 8);
}

void DhavPackets(const MakerRecordingOptions& o, const EncodedVideo& video, const Sound* sound, Bytes& out) {
  constexpr uint8_t kKeyPicture = 0xFD, kPicture = 0xFC, kSound = 0xF0;
  // Extension records: 0x82 picture size, 0x81 codec (2 H.264, 0x0C H.265, 1 MPEG-4) and
  // rate, 0x83 sound channels, codec (0x0E A-law) and rate index (0: 8000 Hz).
  Bytes keyExtension(12, 0);
  keyExtension[0] = 0x82;
  bytes::PutU16LE(keyExtension.data() + 4, uint16_t(o.width));
  bytes::PutU16LE(keyExtension.data() + 6, uint16_t(o.height));
  keyExtension[8] = 0x81;
  keyExtension[10] = o.codec == Codec::H264 ? 2 : o.codec == Codec::H265 ? 0x0C : 1;
  keyExtension[11] = kFps;
  const Bytes soundExtension = {0x83, 1, 0x0E, 0};
  size_t nextSound = 0;
  for (size_t n = 0; n < video.frames.size(); ++n) {
    const EncodedFrame& f = video.frames[n];
    const int64_t ms = int64_t(n) * 1000 / kFps;
    PutDhav(out, f.key ? kKeyPicture : kPicture, uint32_t(n + 1), ms, f.key ? keyExtension : Bytes{}, f.data);
    while (sound && nextSound < sound->packets.size() &&
           sound->packets[nextSound].pts * kFps <= int64_t(n) * sound->sampleRate) {
      const SoundPacket& s = sound->packets[nextSound++];
      PutDhav(out, kSound, uint32_t(n + 1), s.pts * 1000 / sound->sampleRate, soundExtension, s.data);
    }
  }
}

}  // namespace

std::vector<uint8_t> ImkhHeader(int width, int height, bool sound) {
  Bytes h(40, 0);
  std::copy_n("IMKH", 4, h.begin());
  bytes::PutU16LE(h.data() + 8, 2);  // system format: program stream
  if (sound) bytes::PutU32LE(h.data() + 12, 0x2000);
  bytes::PutU16LE(h.data() + 28, uint16_t(width));
  bytes::PutU16LE(h.data() + 30, uint16_t(height));
  return h;
}

MakerRecording WriteMakerRecording(const MakerRecordingOptions& o, const std::string& path) {
  MakerRecording r;
  if (o.codec != Codec::H264 && o.codec != Codec::H265 && o.codec != Codec::MPEG4) {
    r.error = "these layouts are written around H.264, H.265 or MPEG-4 Part 2 only";
    return r;
  }
  EncodeOptions e;
  e.codec = o.codec;
  e.width = o.width;
  e.height = o.height;
  e.frames = o.frames;
  e.fps = kFps;
  e.gop = o.gop;
  e.keepSources = o.keepSources;
  EncodedVideo video = EncodeVideo(e);
  if (!video.error.empty()) {
    r.error = video.error;
    return r;
  }
  const bool programStream = o.layout == MakerLayout::ImkhProgramStream;
  Sound sound;
  const double seconds = double(o.frames) / kFps;
  if (o.sound && !EncodeTone(programStream ? "mp2" : "pcm_alaw", programStream ? 16000 : 8000, seconds, sound)) {
    r.error = "cannot encode the sound";
    return r;
  }
  Bytes out;
  if (programStream) {
    out = ImkhHeader(o.width, o.height, o.sound);
    r.error = ProgramStream(o, video, o.sound ? &sound : nullptr, out);
  } else {
    DhavPackets(o, video, o.sound ? &sound : nullptr, out);
  }
  if (r.ok()) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file && std::fwrite(out.data(), 1, out.size(), file) == out.size();
    if (file && std::fclose(file) != 0) r.error = "cannot write " + path;
    if (!written) r.error = "cannot write " + path;
  }
  if (!r.ok()) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return r;
  }
  r.frames = int(video.frames.size());
  r.soundSampleRate = o.sound ? sound.sampleRate : 0;
  r.sources = std::move(video.sources);
  return r;
}

}  // namespace samplegen
