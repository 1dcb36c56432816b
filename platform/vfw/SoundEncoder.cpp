/*
 * Wraps one libavcodec encoder chosen by the target coding. Open finds it by name, picks a sample
 * format it can fill, sets rate, channel layout and either the MP3 bit rate or the ADPCM block
 * size, and allocates one reusable input frame of the encoder's frame size. Encode copies
 * interleaved 16-bit samples into that frame in the chosen layout and sends it; Receive then
 * appends every ready packet to the caller's vector, and Drain flushes the encoder the same way.
 * Open closes any earlier encoder first.
 */
#include "platform/vfw/SoundEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace vfw {

namespace {

const char* EncoderName(SoundCoding coding) {
  switch (coding) {
    case SoundCoding::Mp3: return "libmp3lame";
    case SoundCoding::MsAdpcm: return "adpcm_ms";
    case SoundCoding::ImaAdpcm: return "adpcm_ima_wav";
    default: return nullptr;
  }
}

// The first of the encoder's sample formats that we can fill.
AVSampleFormat PickFormat(const AVCodec* codec) {
  // An encoder that lists no formats is fed interleaved 16-bit samples.
  if (!codec->sample_fmts) return AV_SAMPLE_FMT_S16;
  for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
    if (*f == AV_SAMPLE_FMT_S16 || *f == AV_SAMPLE_FMT_S16P || *f == AV_SAMPLE_FMT_FLTP ||
        *f == AV_SAMPLE_FMT_S32P)
      return *f;
  // None of the four layouts Encode can fill is offered, so Open fails.
  return AV_SAMPLE_FMT_NONE;
}

}  // namespace

SoundEncoder::~SoundEncoder() { Close(); }

bool SoundEncoder::Available(const SoundFormat& target) {
  const char* name = EncoderName(target.coding);
  return name && avcodec_find_encoder_by_name(name);
}

bool SoundEncoder::Open(const SoundFormat& target) {
  Close();
  const char* name = EncoderName(target.coding);
  const AVCodec* codec = name ? avcodec_find_encoder_by_name(name) : nullptr;
  if (!codec) return false;
  AVSampleFormat format = PickFormat(codec);
  if (format == AV_SAMPLE_FMT_NONE) return false;
  context_ = avcodec_alloc_context3(codec);
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  // The comma expression frees whatever was allocated before returning false.
  if (!context_ || !frame_ || !packet_) return Close(), false;
  context_->sample_rate = target.rate;
  context_->sample_fmt = format;
  av_channel_layout_default(&context_->ch_layout, target.channels);
  context_->time_base = AVRational{1, target.rate};
  if (target.coding == SoundCoding::Mp3) {
    context_->bit_rate = target.bitRate;
  } else {
    // ADPCM encoders take the block size as an option, so their packets match the format's
    // nBlockAlign.
    av_opt_set_int(context_->priv_data, "block_size", target.blockAlign, 0);
  }
  if (avcodec_open2(context_, codec, nullptr) < 0) return Close(), false;
  frameSamples_ = context_->frame_size;
  channels_ = target.channels;
  // The block layout of the format must be the one the encoder makes.
  if (frameSamples_ <= 0 || (target.coding != SoundCoding::Mp3 && frameSamples_ != target.samplesPerBlock))
    return Close(), false;
  frame_->format = format;
  frame_->nb_samples = frameSamples_;
  frame_->sample_rate = target.rate;
  // The buffer is sized for a full frame; Encode lowers nb_samples for a shorter last frame.
  if (av_channel_layout_copy(&frame_->ch_layout, &context_->ch_layout) < 0 ||
      av_frame_get_buffer(frame_, 0) < 0)
    return Close(), false;
  return true;
}

void SoundEncoder::Close() {
  avcodec_free_context(&context_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  frameSamples_ = 0;
}

bool SoundEncoder::Receive(std::vector<uint8_t>& out) {
  for (;;) {
    int r = avcodec_receive_packet(context_, packet_);
    // EAGAIN means the encoder wants more input and EOF that a drain has finished; both end the
    // loop as success.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    out.insert(out.end(), packet_->data, packet_->data + packet_->size);
    av_packet_unref(packet_);
  }
}

bool SoundEncoder::Encode(const int16_t* in, int frames, std::vector<uint8_t>& out) {
  // More samples than the allocated frame holds would not fit its buffer.
  if (!context_ || frames <= 0 || frames > frameSamples_) return false;
  // The encoder may still reference the buffer from the last send, so the frame gets a writable
  // buffer before it is overwritten.
  if (av_frame_make_writable(frame_) < 0) return false;
  frame_->nb_samples = frames;
  int ch = channels_;
  switch (context_->sample_fmt) {
    case AV_SAMPLE_FMT_S16: {
      auto* dst = reinterpret_cast<int16_t*>(frame_->data[0]);
      for (int i = 0; i < frames * ch; ++i) dst[i] = in[i];
      break;
    }
    case AV_SAMPLE_FMT_S16P:
      for (int c = 0; c < ch; ++c) {
        auto* dst = reinterpret_cast<int16_t*>(frame_->extended_data[c]);
        for (int i = 0; i < frames; ++i) dst[i] = in[i * ch + c];
      }
      break;
    case AV_SAMPLE_FMT_S32P:
      for (int c = 0; c < ch; ++c) {
        auto* dst = reinterpret_cast<int32_t*>(frame_->extended_data[c]);
        // Scales to the 32-bit range: 32767 becomes 2147418112.
        for (int i = 0; i < frames; ++i) dst[i] = int32_t(in[i * ch + c]) * 65536;
      }
      break;
    case AV_SAMPLE_FMT_FLTP:
      for (int c = 0; c < ch; ++c) {
        auto* dst = reinterpret_cast<float*>(frame_->extended_data[c]);
        // Maps samples to floats in [-1, 1): -32768 gives -1.0.
        for (int i = 0; i < frames; ++i) dst[i] = float(in[i * ch + c]) / 32768.0f;
      }
      break;
    default: return false;
  }
  if (avcodec_send_frame(context_, frame_) < 0) return false;
  return Receive(out);
}

bool SoundEncoder::Drain(std::vector<uint8_t>& out) {
  if (!context_) return false;
  // A null frame tells the encoder the input has ended, so Receive collects the remaining packets
  // until EOF.
  if (avcodec_send_frame(context_, nullptr) < 0) return false;
  return Receive(out);
}

}  // namespace vfw
