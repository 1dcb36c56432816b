/*
 * Encodes a mono 16-bit 440 Hz sine through the named libavcodec encoder. Each frame of perFrame
 * samples is sent, packets are drained after every send, and the encoder is then flushed. Codec
 * parameters and the rate are stored in the caller's EncodedTone only when every step succeeded.
 */
#include "tools/samplegen/ToneEncoder.h"

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace samplegen {

EncodedTone::~EncodedTone() { avcodec_parameters_free(&parameters); }

bool EncodeTone(const char* name, int sampleRate, double seconds, EncodedTone& tone) {
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  if (!codec) return false;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->sample_rate = sampleRate;
  context->sample_fmt = AV_SAMPLE_FMT_S16;
  context->bit_rate = 64000;
  av_channel_layout_default(&context->ch_layout, 1);
  context->time_base = AVRational{1, sampleRate};
  bool ok = avcodec_open2(context, codec, nullptr) >= 0;
  // Encoders reporting no frame size, such as PCM, get a 25th of a second: 8000 Hz gives 320
  // samples.
  const int perFrame = context->frame_size > 0 ? context->frame_size : sampleRate / 25;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  auto drain = [&] {
    while (avcodec_receive_packet(context, packet) >= 0) {
      tone.packets.push_back({std::vector<uint8_t>(packet->data, packet->data + packet->size), packet->pts});
      av_packet_unref(packet);
    }
  };
  const int total = int(seconds * sampleRate);
  // Only whole frames are sent, so the tail is dropped: 1 s at 8000 Hz with 1152-sample frames
  // sends 6 frames (6912 samples).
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
    // pts counts samples, matching the 1/sampleRate time base.
    frame->pts = at;
    ok = avcodec_send_frame(context, frame) >= 0;
    av_frame_unref(frame);
    drain();
  }
  // The flush and final drain run even after a failure, so packets already queued still reach
  // tone.packets.
  avcodec_send_frame(context, nullptr);
  drain();
  if (ok) {
    tone.parameters = avcodec_parameters_alloc();
    avcodec_parameters_from_context(tone.parameters, context);
    tone.sampleRate = sampleRate;
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&context);
  return ok;
}

}  // namespace samplegen
