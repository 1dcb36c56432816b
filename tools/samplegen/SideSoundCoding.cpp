/*
 * Builds test sound: a sine tone at kToneRate, G.726 and mu-law coded by libavcodec's encoders,
 * and IMA ADPCM blocks coded here. EncodeWith opens a mono 16-bit encoder, feeds it fixed-size
 * frames, collects every packet and then flushes. EncodeG726 trims the encoder's padding back to
 * the samples given. EncodeImaBlocks carries the predictor and step index from one block into the
 * next, so each block header holds the state a decoder starts from.
 */
#include "tools/samplegen/SideSoundCoding.h"

#include <algorithm>
#include <cmath>
#include <numbers>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace samplegen::sidesound {

namespace {

// Codes samples with one of libavcodec's sound encoders, mono 8000 Hz.
Bytes EncodeWith(const char* name, int bitRate, const Samples& samples) {
  // Stays empty when the encoder is not found, an allocation fails or the encoder does not open.
  Bytes out;
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  // The libavutil and libavcodec free functions accept a pointer to null, so one path releases
  // whatever was allocated.
  if (context == nullptr || frame == nullptr || packet == nullptr) {
    avcodec_free_context(&context);
    av_frame_free(&frame);
    av_packet_free(&packet);
    return out;
  }
  context->sample_rate = kToneRate;
  context->sample_fmt = AV_SAMPLE_FMT_S16;
  context->bit_rate = bitRate;
  const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  av_channel_layout_copy(&context->ch_layout, &mono);
  if (avcodec_open2(context, codec, nullptr) == 0) {
    // An encoder that reports no fixed frame size gets frames of 1024 samples.
    const size_t perFrame = context->frame_size > 0 ? size_t(context->frame_size) : 1024;
    // Appends every packet the encoder has ready; receive returns nonzero once none is left for
    // now.
    auto drain = [&] {
      while (avcodec_receive_packet(context, packet) == 0) {
        out.insert(out.end(), packet->data, packet->data + packet->size);
        av_packet_unref(packet);
      }
    };
    for (size_t at = 0; at < samples.size(); at += perFrame) {
      frame->nb_samples = int(perFrame);
      frame->format = AV_SAMPLE_FMT_S16;
      av_channel_layout_copy(&frame->ch_layout, &mono);
      // A new buffer is needed for each frame because av_frame_unref below releases it.
      if (av_frame_get_buffer(frame, 0) < 0) break;
      auto* data = reinterpret_cast<int16_t*>(frame->data[0]);
      const size_t count = std::min(perFrame, samples.size() - at);
      // The last frame is padded with zeros, for example 1000 samples in frames of 320 gives three
      // full frames and one of 40 samples and 280 zeros.
      std::fill(std::copy(samples.begin() + long(at), samples.begin() + long(at + count), data), data + perFrame,
                int16_t(0));
      const bool sent = avcodec_send_frame(context, frame) == 0;
      av_frame_unref(frame);
      if (!sent) break;
      drain();
    }
    // A null frame flushes the encoder, and the drain after it collects the packets still held
    // back.
    avcodec_send_frame(context, nullptr);
    drain();
  }
  avcodec_free_context(&context);
  av_frame_free(&frame);
  av_packet_free(&packet);
  return out;
}

constexpr int kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int kIndexTable[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// The code that brings the predictor nearest to `sample`, and the step.
uint8_t EncodeSample(int& predictor, int& index, int sample, int shift) {
  // The step comes from the index left by the previous sample.
  const int step = kStepTable[index];
  uint8_t best = 0;
  int bestValue = predictor;
  for (uint8_t code = 0; code < 16; ++code) {
    // The low three bits set the magnitude. For example, step 7, code 3 and shift 4 give (7 * 7)
    // >> 4 = 3.
    const int diff = (step * (2 * (code & 7) + 1)) >> shift;
    const int value = std::clamp((code & 8) ? predictor - diff : predictor + diff, -32768, 32767);
    // Code 0 is taken first, and only a strictly closer value replaces it, so ties keep the lower
    // code.
    if (code == 0 || std::abs(value - sample) < std::abs(bestValue - sample)) {
      best = code;
      bestValue = value;
    }
  }
  predictor = bestValue;
  // Only the magnitude bits move the index, and the clamp keeps it inside the 89 table entries.
  index = std::clamp(index + kIndexTable[best & 7], 0, 88);
  return best;
}

}  // namespace

Samples Tone(size_t count, double hz, double amplitude) {
  Samples out(count);
  for (size_t i = 0; i < count; ++i)
    out[i] = int16_t(std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / kToneRate)));
  return out;
}

Bytes EncodeG726(int rate, bool lsbFirst, const Samples& samples) {
  Bytes coded = EncodeWith(lsbFirst ? "g726le" : "g726", rate, samples);
  // The encoder pads its last frame: keep the codes of the samples given.
  coded.resize(std::min(coded.size(), (samples.size() * size_t(rate / kToneRate) + 7) / 8));
  return coded;
}

Bytes EncodeMulaw(const Samples& samples) { return EncodeWith("pcm_mulaw", 0, samples); }

std::vector<Bytes> EncodeImaBlocks(int layout, const Samples& samples, size_t samplesPerBlock) {
  // Any layout other than 11 is coded like layout 15.
  const bool highFirst = layout == 11;
  const int shift = highFirst ? 3 : 4;
  std::vector<Bytes> blocks;
  int predictor = 0;
  int index = 0;
  // Samples left over that do not fill a whole block are not coded.
  for (size_t at = 0; at + samplesPerBlock <= samples.size(); at += samplesPerBlock) {
    // Two codes per byte after the 4-byte header: 320 samples give 4 + 160 = 164 bytes.
    Bytes block(4 + (samplesPerBlock + 1) / 2, 0);
    // The header records the state before the block's first code. Byte 3 stays 0, which is also
    // the high byte of a step index of at most 88.
    block[0] = uint8_t(predictor);
    block[1] = uint8_t(uint16_t(predictor) >> 8);
    block[2] = uint8_t(index);
    for (size_t i = 0; i < samplesPerBlock; ++i) {
      const uint8_t code = EncodeSample(predictor, index, samples[at + i], shift);
      const bool firstOfByte = i % 2 == 0;
      // In layout 11 even samples take the high nibble, and in layout 15 they take the low nibble.
      block[4 + i / 2] |= uint8_t((firstOfByte == highFirst) ? code << 4 : code);
    }
    blocks.push_back(std::move(block));
  }
  return blocks;
}

}  // namespace samplegen::sidesound
