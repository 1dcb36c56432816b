/*
 * Builds an 8 kHz two-tone test signal, scores decoded sound against it, and wraps spandsp, bcg729
 * and libavcodec as reference encoders and decoders. A test makes samples with TwoTones, codes
 * them with an oracle or passes them through the converter, then compares the result with SnrDb,
 * BestSnrDb or ToneShareDb. Each codec wrapper creates its own codec state, runs the whole input
 * through it and frees it before returning, so calls share no state. Output buffers are sized with
 * room to spare and then trimmed to the count the library reports.
 */
#include "testing/sound/SoundOracles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}
#include <spandsp.h>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace testsound {

Samples TwoTones(size_t count, double scale) {
  Samples out(count);
  for (size_t i = 0; i < count; ++i) {
    // Time in seconds at 8000 samples per second, so sample 8000 falls at t = 1.
    const double t = double(i) / 8000.0;
    const double value = 7000.0 * std::sin(2 * std::numbers::pi * 440.0 * t) +
                         3000.0 * std::sin(2 * std::numbers::pi * 1250.0 * t + 0.3);
    // The two amplitudes add up to at most 10000, so with scale up to about 3.2 every rounded
    // value stays within int16_t.
    out[i] = int16_t(std::lround(value * scale));
  }
  return out;
}

double SnrDb(const Samples& reference, const Samples& decoded, size_t skip, size_t delay) {
  double signal = 0;
  double noise = 0;
  // The range ends where either signal runs out: with 100 reference samples, 100 decoded and delay
  // 5, i stops at 94.
  for (size_t i = skip; i < reference.size() && i + delay < decoded.size(); ++i) {
    const double d = double(reference[i]) - double(decoded[i + delay]);
    // Signal power counts only the reference samples inside the compared range.
    signal += double(reference[i]) * reference[i];
    noise += d * d;
  }
  // An all-zero or empty compared range reports -100 and an exact match reports 200, so log10
  // never sees zero; a signal 100 times the noise gives 20 dB.
  if (signal == 0) return -100;
  if (noise == 0) return 200;
  return 10 * std::log10(signal / noise);
}

double BestSnrDb(const Samples& reference, const Samples& decoded, size_t skip, size_t maxDelay,
                 size_t* delayFound) {
  // Starts below both sentinels so the first delay always sets *delayFound; the strict comparison
  // keeps the smallest delay on ties.
  double best = -1000;
  for (size_t delay = 0; delay <= maxDelay; ++delay) {
    const double snr = SnrDb(reference, decoded, skip, delay);
    if (snr > best) {
      best = snr;
      if (delayFound != nullptr) *delayFound = delay;
    }
  }
  return best;
}

double ToneShareDb(const Samples& signal, double hz) {
  if (signal.empty()) return -100;
  double re = 0;
  double im = 0;
  double power = 0;
  for (size_t i = 0; i < signal.size(); ++i) {
    // The phase of a probe at `hz` for sample i at 8000 Hz; re and im form that frequency's
    // correlation with the signal.
    const double phase = 2 * std::numbers::pi * hz * double(i) / 8000.0;
    re += signal[i] * std::cos(phase);
    im += signal[i] * std::sin(phase);
    power += double(signal[i]) * signal[i];
  }
  if (power == 0) return -100;
  // A sine of amplitude A over N samples gives |X|^2 = (A N / 2)^2 and power N A^2 / 2.
  const double tonePower = 2 * (re * re + im * im) / double(signal.size());
  // For a pure tone tonePower equals power, giving 0 dB; the 1e-9 floor keeps log10 finite when
  // the tone is absent.
  return 10 * std::log10(std::max(tonePower, 1e-9) / power);
}

Bytes G726Encode(int rate, G726Packing packing, const Samples& pcm) {
  // LeastSignificantFirst maps to spandsp's right packing, MostSignificantFirst to its left
  // packing.
  g726_state_t* state = g726_init(nullptr, rate, G726_ENCODING_LINEAR,
                                  packing == G726Packing::LeastSignificantFirst ? G726_PACKING_RIGHT : G726_PACKING_LEFT);
  // One byte per sample is ample, since G.726 uses at most 5 bits per sample; a negative count
  // from the encoder leaves the result empty.
  Bytes out(pcm.size() + 8);
  const int written = g726_encode(state, out.data(), pcm.data(), int(pcm.size()));
  g726_free(state);
  out.resize(size_t(std::max(written, 0)));
  return out;
}

Samples G726Decode(int rate, G726Packing packing, const Bytes& coded) {
  g726_state_t* state = g726_init(nullptr, rate, G726_ENCODING_LINEAR,
                                  packing == G726Packing::LeastSignificantFirst ? G726_PACKING_RIGHT : G726_PACKING_LEFT);
  // At the lowest rate, 2 bits per sample, a byte holds four codes, hence four samples per coded
  // byte plus slack.
  Samples out(coded.size() * 4 + 8);
  const int written = g726_decode(state, out.data(), coded.data(), int(coded.size()));
  g726_free(state);
  out.resize(size_t(std::max(written, 0)));
  return out;
}

// spandsp's DVI4 blocks: a header (predictor most significant byte first,
// step index, 0) written by each encode call, then codes high nibble first.
std::vector<Bytes> ImaEncodeBlocks(ImaPacking packing, const Samples& pcm, size_t samplesPerBlock) {
  std::vector<Bytes> blocks;
  ima_adpcm_state_t* state = ima_adpcm_init(nullptr, IMA_ADPCM_DVI4, 0);
  // Only whole blocks are coded: 1000 samples at 256 per block give 3 blocks and the last 232
  // samples are dropped.
  for (size_t start = 0; start + samplesPerBlock <= pcm.size(); start += samplesPerBlock) {
    // Four header bytes, two codes per byte, and four bytes of slack.
    Bytes block(4 + samplesPerBlock / 2 + 4);
    // One encoder state serves every block, so each block continues from where the previous one
    // ended.
    const int written = ima_adpcm_encode(state, block.data(), pcm.data() + start, int(samplesPerBlock));
    block.resize(size_t(written));
    // Swapping the first two bytes turns spandsp's most significant first predictor into the
    // little-endian one the header declares.
    std::swap(block[0], block[1]);
    if (packing == ImaPacking::LowNibbleFirst) {
      // Swapping the nibbles of each code byte gives low nibble first; the four header bytes are
      // left as they are.
      for (size_t i = 4; i < block.size(); ++i) block[i] = uint8_t((block[i] << 4) | (block[i] >> 4));
    }
    blocks.push_back(std::move(block));
  }
  ima_adpcm_free(state);
  return blocks;
}

Samples ImaDecodeBlocks(ImaPacking packing, const std::vector<Bytes>& blocks) {
  Samples out;
  ima_adpcm_state_t* state = ima_adpcm_init(nullptr, IMA_ADPCM_DVI4, 0);
  // Each block is taken by value so that undoing the swaps leaves the caller's blocks untouched.
  for (Bytes block : blocks) {
    // Undoes the encoder's byte and nibble swaps to give spandsp back its own layout.
    std::swap(block[0], block[1]);
    if (packing == ImaPacking::LowNibbleFirst) {
      for (size_t i = 4; i < block.size(); ++i) block[i] = uint8_t((block[i] << 4) | (block[i] >> 4));
    }
    // Two samples per byte bounds what one block can decode into.
    Samples part(block.size() * 2);
    const int written = ima_adpcm_decode(state, part.data(), block.data(), int(block.size()));
    out.insert(out.end(), part.begin(), part.begin() + std::max(written, 0));
  }
  ima_adpcm_free(state);
  return out;
}

Samples ImaWavDecode(const Bytes& block) {
  Samples out;
  // The block is decoded as a single mono 8 kHz packet, with block_align set to the block's
  // length.
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_IMA_WAV);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  context->sample_rate = 8000;
  const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  av_channel_layout_copy(&context->ch_layout, &mono);
  context->block_align = int(block.size());
  context->bits_per_coded_sample = 4;
  // If the decoder cannot be opened or the packet allocated, the result is empty; the frees below
  // run either way.
  if (avcodec_open2(context, codec, nullptr) == 0 && av_new_packet(packet, int(block.size())) == 0) {
    std::copy(block.begin(), block.end(), packet->data);
    if (avcodec_send_packet(context, packet) == 0) {
      // Drains every frame the one packet yields; with a mono layout data[0] holds all the
      // samples.
      while (avcodec_receive_frame(context, frame) == 0) {
        const auto* samples = reinterpret_cast<const int16_t*>(frame->data[0]);
        out.insert(out.end(), samples, samples + frame->nb_samples);
        av_frame_unref(frame);
      }
    }
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  return out;
}

Bytes MulawEncode(const Samples& pcm) {
  Bytes out(pcm.size());
  // One mu-law byte per sample, using spandsp's linear_to_ulaw.
  for (size_t i = 0; i < pcm.size(); ++i) out[i] = linear_to_ulaw(pcm[i]);
  return out;
}

std::vector<Bytes> G729Encode(const Samples& pcm) {
  std::vector<Bytes> frames;
  bcg729EncoderChannelContextStruct* encoder = initBcg729EncoderChannel(0);
  // 80 samples make one 10 ms frame; a trailing part frame is dropped.
  for (size_t start = 0; start + 80 <= pcm.size(); start += 80) {
    // Ten bytes of room, trimmed to the length the encoder reports.
    Bytes frame(10);
    uint8_t length = 0;
    bcg729Encoder(encoder, pcm.data() + start, frame.data(), &length);
    frame.resize(length);
    frames.push_back(std::move(frame));
  }
  closeBcg729EncoderChannel(encoder);
  return frames;
}

Samples G729Decode(const std::vector<Bytes>& frames) {
  Samples out;
  bcg729DecoderChannelContextStruct* decoder = initBcg729DecoderChannel();
  for (const Bytes& frame : frames) {
    int16_t part[80];
    bcg729Decoder(decoder, frame.data(), uint8_t(frame.size()), 0, 0, 0, part);
    // Every frame adds 80 samples, whatever its coded length.
    out.insert(out.end(), part, part + 80);
  }
  closeBcg729DecoderChannel(decoder);
  return out;
}

}  // namespace testsound
