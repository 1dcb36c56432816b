/*
 * Turns PCM, A-law and mu-law bytes into interleaved 16-bit samples, and 16-bit samples back into
 * 8- or 16-bit PCM bytes, one sample at a time.
 */
#include "platform/vfw/SampleCoding.h"

#include "platform/ByteOrder.h"

namespace vfw {

namespace {

// Inverts the byte, then builds the magnitude from the low four bits shifted by the three segment
// bits, with bit 7 choosing the sign; 0xFF inverts to 0 and gives 0x84 - 0x84 = 0.
int16_t MulawToLinear(uint8_t u) {
  u = uint8_t(~u);
  int t = ((u & 0x0F) << 3) + 0x84;
  t <<= (u & 0x70) >> 4;
  return int16_t((u & 0x80) ? (0x84 - t) : (t - 0x84));
}

// Example: 0xD5 XOR 0x55 is 0x80, so segment 0 gives t = 8 and the set top bit keeps it positive.
int16_t AlawToLinear(uint8_t a) {
  a ^= 0x55;
  int t = (a & 0x0F) << 4;
  int segment = (a & 0x70) >> 4;
  if (segment == 0)
    t += 8;
  else if (segment == 1)
    t += 0x108;
  else
    t = (t + 0x108) << (segment - 1);
  return int16_t((a & 0x80) ? t : -t);
}

}  // namespace

void DecodeSamples(const SoundFormat& source, const uint8_t* in, size_t frames, int16_t* out) {
  size_t count = frames * size_t(source.channels);
  switch (source.coding) {
    case SoundCoding::Pcm:
      if (source.bits == 16) {
        for (size_t i = 0; i < count; ++i) out[i] = int16_t(bytes::U16LE(in + 2 * i));
      } else {
        // 8-bit PCM is unsigned around 128: byte 0 gives -32768 and 255 gives 32512.
        for (size_t i = 0; i < count; ++i) out[i] = int16_t((int(in[i]) - 128) * 256);
      }
      break;
    case SoundCoding::Mulaw:
      for (size_t i = 0; i < count; ++i) out[i] = MulawToLinear(in[i]);
      break;
    case SoundCoding::Alaw:
      for (size_t i = 0; i < count; ++i) out[i] = AlawToLinear(in[i]);
      break;
    default: break;  // not a source coding
  }
}

void EncodePcm(const int16_t* in, size_t count, int bits, uint8_t* out) {
  if (bits == 16) {
    for (size_t i = 0; i < count; ++i) bytes::PutU16LE(out + 2 * i, uint16_t(in[i]));
  } else {
    // Keeps the high byte and recentres it: -32768 gives 0 and 32767 gives 255.
    for (size_t i = 0; i < count; ++i) out[i] = uint8_t((in[i] >> 8) + 128);
  }
}

}  // namespace vfw
