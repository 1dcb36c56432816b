/*
 * Turns libavformat packets into the forms the port callbacks take. OpenVideo and OpenSound each
 * make one libavcodec context, and DecodeVideo and DecodeSound feed a packet and pass every frame
 * that comes out to the deliver function. Both share frame_, which whichever open runs first
 * allocates, and each frame is unreferenced after delivery. Pictures are copied or converted into
 * picture_ and sound is mixed down into samples_, so a delivered pointer is valid only until the
 * next decode call.
 */
#include "openlibs/core/FrameDecoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace openlibs {
namespace {

// Copies the stream's parameters into a fresh context and opens it. Any failure frees the context,
// so callers see either null or an open decoder.
AVCodecContext* OpenDecoder(const AVStream* stream) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (!context) return nullptr;
  context->thread_count = 1;  // frames leave in order, one at a time, as the callback takes them
  if (avcodec_parameters_to_context(context, stream->codecpar) < 0 || avcodec_open2(context, codec, nullptr) < 0) {
    avcodec_free_context(&context);
    return nullptr;
  }
  return context;
}

// Sample `i` of channel `c` as a value in -1..1, for the sample formats
// libavcodec's sound decoders give.
double SampleAt(const AVFrame* f, int c, int i, int channels) {
  const auto format = AVSampleFormat(f->format);
  const bool planar = av_sample_fmt_is_planar(format);
  const uint8_t* base = planar ? f->extended_data[c] : f->extended_data[0];
  // Planar formats keep one plane per channel, while packed ones interleave the channels. So
  // channel 1 of sample 3 in stereo is element 7, which is byte 14 for S16.
  const size_t at = planar ? size_t(i) : size_t(i) * size_t(channels) + size_t(c);
  // Mapping to the packed format lets one switch serve planar and packed data alike. Formats not
  // listed read as 0.
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8: return (double(base[at]) - 128.0) / 128.0;
    case AV_SAMPLE_FMT_S16: { int16_t v; std::memcpy(&v, base + at * 2, 2); return v / 32768.0; }
    case AV_SAMPLE_FMT_S32: { int32_t v; std::memcpy(&v, base + at * 4, 4); return v / 2147483648.0; }
    case AV_SAMPLE_FMT_FLT: { float v; std::memcpy(&v, base + at * 4, 4); return v; }
    case AV_SAMPLE_FMT_DBL: { double v; std::memcpy(&v, base + at * 8, 8); return v; }
    default: return 0.0;
  }
}

}  // namespace

FrameDecoder::~FrameDecoder() {
  avcodec_free_context(&video_);
  avcodec_free_context(&sound_);
  av_frame_free(&frame_);
  sws_freeContext(scaler_);
}

bool FrameDecoder::OpenVideo(const AVStream* stream, bool chromaVFirst) {
  chromaVFirst_ = chromaVFirst;
  if (!frame_) frame_ = av_frame_alloc();
  video_ = OpenDecoder(stream);
  return video_ != nullptr && frame_ != nullptr;
}

bool FrameDecoder::OpenSound(const AVStream* stream) {
  if (!stream) return false;
  if (!frame_) frame_ = av_frame_alloc();
  sound_ = OpenDecoder(stream);
  return sound_ != nullptr && frame_ != nullptr;
}

// Raw coded records carry no stream parameters, so the context is given the rate and a one-channel
// default layout before opening. An earlier sound context is freed first, and a failed open leaves
// sound_ null.
bool FrameDecoder::OpenSound(const char* name, int32_t sampleRate) {
  const AVCodec* codec = name ? avcodec_find_decoder_by_name(name) : nullptr;
  if (!codec || sampleRate <= 0) return false;
  if (!frame_) frame_ = av_frame_alloc();
  avcodec_free_context(&sound_);
  sound_ = avcodec_alloc_context3(codec);
  if (!sound_ || !frame_) return false;
  sound_->sample_rate = sampleRate;
  av_channel_layout_default(&sound_->ch_layout, 1);
  if (avcodec_open2(sound_, codec, nullptr) < 0) avcodec_free_context(&sound_);
  return sound_ != nullptr;
}

void FrameDecoder::DecodeVideo(const AVPacket* packet, const std::function<void(const DecodedPicture&)>& deliver) {
  if (!video_ || avcodec_send_packet(video_, packet) < 0) return;
  while (avcodec_receive_frame(video_, frame_) >= 0) {
    if (ToPlanar(frame_))
      deliver({picture_.data(), int32_t(picture_.size()), frame_->width, frame_->height});
    av_frame_unref(frame_);
  }
}

void FrameDecoder::DecodeSound(const AVPacket* packet, const std::function<void(const DecodedSound&)>& deliver) {
  if (!sound_ || avcodec_send_packet(sound_, packet) < 0) return;
  while (avcodec_receive_frame(sound_, frame_) >= 0) {
    ToMono(frame_);
    // The size is in bytes, two per sample, so 1024 samples give 2048.
    if (!samples_.empty())
      deliver({reinterpret_cast<const uint8_t*>(samples_.data()), int32_t(samples_.size() * 2), frame_->sample_rate,
               frame_->best_effort_timestamp});
    av_frame_unref(frame_);
  }
}

bool FrameDecoder::ToPlanar(const AVFrame* f) {
  const int w = f->width, h = f->height;
  if (w <= 0 || h <= 0) return false;
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  picture_.resize(size_t(w) * h + 2 * size_t(cw) * ch);
  uint8_t* y = picture_.data();
  uint8_t* u = y + size_t(w) * h;
  uint8_t* v = u + size_t(cw) * ch;
  // Swapping the destinations puts the decoder's U plane after V, giving Y, V, U in picture_. The
  // planes array is built after the swap, so the converted path keeps the same order.
  if (chromaVFirst_) std::swap(u, v);
  uint8_t* planes[4] = {y, u, v, nullptr};
  int strides[4] = {w, cw, cw, 0};
  const auto format = AVPixelFormat(f->format);
  if (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P) {
    av_image_copy_plane(y, w, f->data[0], f->linesize[0], w, h);
    av_image_copy_plane(u, cw, f->data[1], f->linesize[1], cw, ch);
    av_image_copy_plane(v, cw, f->data[2], f->linesize[2], cw, ch);
    return true;
  }
  // Other decoder outputs (4:2:2, 10-bit ...) are converted.
  scaler_ = sws_getCachedContext(scaler_, w, h, format, w, h, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr,
                                 nullptr);
  if (!scaler_) return false;
  // sws_getCachedContext reuses the context while size and format stay the same. A picture counts
  // only when all h rows are written.
  return sws_scale(scaler_, f->data, f->linesize, 0, h, planes, strides) == h;
}

void FrameDecoder::ToMono(const AVFrame* f) {
  // A frame that reports no channels is read as having one.
  const int channels = std::max(1, f->ch_layout.nb_channels);
  samples_.resize(size_t(std::max(0, f->nb_samples)));
  for (int i = 0; i < f->nb_samples; ++i) {
    double sum = 0;
    for (int c = 0; c < channels; ++c) sum += SampleAt(f, c, i, channels);
    // Channels are averaged and scaled, so two channels at 0.5 and -0.5 mix to 0. The clamp keeps
    // a full-scale 1.0 from becoming 32768, which int16 cannot hold.
    const double value = std::clamp(sum / channels * 32768.0, -32768.0, 32767.0);
    samples_[size_t(i)] = int16_t(value);
  }
}

}  // namespace openlibs
