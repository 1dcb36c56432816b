#pragma once
// The sound formats the conversion layer knows: their tag details, which
// formats can be converted from and to, and the destination format suggested
// for a source.
//
// Suggested destinations (same rate and channels as the source):
//   PCM (1)       16-bit (8-bit for an 8-bit PCM source)
//   ADPCM (2)     blocks of 256 bytes per channel up to 11025 Hz, 512 up to
//                 22050 Hz, 1024 above; 4 bits; the 7 standard coefficients
//   IMA (17)      the same block sizes, 4 bits, cbSize 2 (wSamplesPerBlock)
//   MP3 (85)      rates 8000..48000 of MPEG-1/2/2.5; constant bit rate per
//                 channel 16 kbit/s up to 12 kHz, 32 kbit/s up to 24 kHz,
//                 64 kbit/s above; nBlockAlign 1, nBlockSize = one frame
// Formats are read field by field; PCM formats are read as 16-byte records
// (their cbSize may be missing).
#include <cstddef>
#include <cstdint>

#include "platform/vfw/MsAcm.h"

namespace vfw {

enum class SoundCoding { Pcm, Alaw, Mulaw, MsAdpcm, ImaAdpcm, Mp3 };

// A format reduced to what the converters use.
struct SoundFormat {
  SoundCoding coding = SoundCoding::Pcm;
  WORD tag = 0;
  int channels = 0;
  int rate = 0;
  int bits = 0;            // PCM and G.711 sample width
  int blockAlign = 0;      // bytes of one block (one sample frame for PCM)
  int samplesPerBlock = 1; // per channel
  int bitRate = 0;         // MP3 bits per second
  int avgBytesPerSec = 0;
};

struct TagDetails {
  WORD tag;
  DWORD formatSize;
  const char* name;
  bool target;  // can be converted to
};

const TagDetails* FindTag(WORD tag);
const TagDetails* TagAt(size_t index);
size_t TagCount();

// Reads and checks a source format (PCM 8/16, A-law, mu-law; 1-2 channels).
bool ReadSourceFormat(const WAVEFORMATEX* wf, SoundFormat& out);
// Reads and checks a destination format against what the encoders produce
// for the given source.
bool ReadTargetFormat(const WAVEFORMATEX* wf, const SoundFormat& source, SoundFormat& out);
// Fills the suggested destination of the tag; wantBits 0 = usual. Writes at
// most size bytes; false when the tag cannot be made from this source or
// size is too small.
bool SuggestFormat(const SoundFormat& source, WORD tag, int wantBits, WAVEFORMATEX* out, size_t size);

int Mp3FrameSamples(int rate);
// Bytes of the largest MP3 frame at this bit rate (padding included).
int Mp3MaxFrameBytes(int rate, int bitRate);

}  // namespace vfw
