/*
 * Wraps libavcodec's G.729 decoder for one mono 8000 Hz stream. Reset opens a fresh context with a
 * reusable 10-byte packet, and DecodeFrame feeds one frame and copies out its 80 samples.
 */
#include "converter/engine/sound/G729Decoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace trelvix {

G729Decoder::~G729Decoder() { Release(); }

void G729Decoder::Release() {
  // These libav free functions take the pointer's address and null it, so Release can run twice
  // and Reset can reopen.
  avcodec_free_context(&context_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
}

bool G729Decoder::Reset() {
  Release();
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_G729);
  if (codec == nullptr) return false;
  context_ = avcodec_alloc_context3(codec);
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (context_ == nullptr || frame_ == nullptr || packet_ == nullptr) {
    Release();
    return false;
  }
  context_->sample_rate = 8000;
  const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  if (av_channel_layout_copy(&context_->ch_layout, &mono) < 0 || avcodec_open2(context_, codec, nullptr) < 0 ||
      av_new_packet(packet_, kFrameBytes) < 0) {
    Release();
    return false;
  }
  return true;
}

bool G729Decoder::DecodeFrame(const uint8_t* frame, int16_t* samples) {
  // Cleared first so every failure leaves silence.
  std::fill(samples, samples + kFrameSamples, int16_t(0));
  if (context_ == nullptr || frame == nullptr) return false;
  std::memcpy(packet_->data, frame, kFrameBytes);
  packet_->size = kFrameBytes;
  if (avcodec_send_packet(context_, packet_) < 0) return false;
  bool decoded = false;
  // Drains every frame the packet produced; only the first planar 16-bit frame of at least 80
  // samples is kept.
  while (avcodec_receive_frame(context_, frame_) == 0) {
    if (!decoded && frame_->format == AV_SAMPLE_FMT_S16P && frame_->nb_samples >= kFrameSamples) {
      std::memcpy(samples, frame_->data[0], kFrameSamples * sizeof(int16_t));
      decoded = true;
    }
    av_frame_unref(frame_);
  }
  return decoded;
}

}  // namespace trelvix
