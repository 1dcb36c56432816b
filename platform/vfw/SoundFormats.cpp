/*
 * Describes the handled wave format tags and reads WAVEFORMATEX records field by field by offset
 * into SoundFormat. ReadSourceFormat accepts only what DecodeSamples can turn into 16-bit samples.
 * ReadTargetFormat accepts only records with the source's rate and channels whose block layout
 * equals what the encoders produce. SuggestFormat builds records with the same block-size,
 * samples-per-block and bit-rate helpers that ReadTargetFormat checks against.
 */
#include "platform/vfw/SoundFormats.h"

#include <cstring>
#include <iterator>

#include "platform/ByteOrder.h"

namespace vfw {

namespace {

// formatSize is the smallest record the tag needs, 16 for PCM because its cbSize may be absent;
// the G.711 tags are marked false because they are read as sources only.
const TagDetails kTags[] = {
    {WAVE_FORMAT_PCM, 16, "PCM", true},
    {WAVE_FORMAT_ADPCM, sizeof(ADPCMWAVEFORMAT), "Microsoft ADPCM", true},
    {WAVE_FORMAT_ALAW, sizeof(WAVEFORMATEX), "CCITT A-Law", false},
    {WAVE_FORMAT_MULAW, sizeof(WAVEFORMATEX), "CCITT u-Law", false},
    {WAVE_FORMAT_IMA_ADPCM, sizeof(IMAADPCMWAVEFORMAT), "IMA ADPCM", true},
    {WAVE_FORMAT_MPEGLAYER3, sizeof(MPEGLAYER3WAVEFORMAT), "MPEG Layer-3", true},
};

// The coefficient pairs written into suggested ADPCM records and required, in this order, of every
// ADPCM target.
constexpr int16_t kMsCoefficients[7][2] = {{256, 0},  {512, -256}, {0, 0},     {192, 64},
                                            {240, 0}, {460, -208}, {392, -232}};
constexpr int kMp3Rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
// Bit rates (kbit/s) of MPEG-1 and of MPEG-2/2.5 layer III.
constexpr int kMpeg1Rates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
// Both tables have 14 entries, which Mp3BitRateSupported relies on when it loops over the size of
// the first for either table.
constexpr int kMpeg2Rates[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

struct Header {
  WORD tag, channels, blockAlign, bits, cbSize;
  DWORD rate, avg;
};

// The fixed part, read as bytes; cbSize only for non-PCM records.
Header ReadHeader(const WAVEFORMATEX* wf) {
  const auto* p = reinterpret_cast<const uint8_t*>(wf);
  Header h{};
  h.tag = bytes::U16LE(p);
  h.channels = bytes::U16LE(p + 2);
  h.rate = bytes::U32LE(p + 4);
  h.avg = bytes::U32LE(p + 8);
  h.blockAlign = bytes::U16LE(p + 12);
  h.bits = bytes::U16LE(p + 14);
  h.cbSize = h.tag == WAVE_FORMAT_PCM ? 0 : bytes::U16LE(p + 16);
  return h;
}

// Rates outside 1000..192000 Hz are refused for sources, and for targets through the equal-rate
// check.
bool ValidRate(DWORD rate) { return rate >= 1000 && rate <= 192000; }

int AdpcmBlock(int rate, int channels) {
  // Example: 22050 Hz stereo gets 512 x 2 = 1024 bytes per block.
  int perChannel = rate <= 11025 ? 256 : rate <= 22050 ? 512 : 1024;
  return perChannel * channels;
}
// Example: a 1024-byte stereo block gives (1024 - 14) x 2 / 2 + 2 = 1012 samples per channel.
int MsSamplesPerBlock(int block, int channels) { return (block - 7 * channels) * 2 / channels + 2; }
// Example: a 1024-byte stereo block gives (1024 - 8) x 8 / 8 + 1 = 1017 samples per channel.
int ImaSamplesPerBlock(int block, int channels) { return (block - 4 * channels) * 8 / (4 * channels) + 1; }
bool PowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

bool Mp3RateSupported(int rate) {
  for (int r : kMp3Rates)
    if (r == rate) return true;
  return false;
}
bool Mp3BitRateSupported(int rate, int bitRate) {
  // Only whole kbit/s qualify; rates of 32000 Hz and up use the MPEG-1 table, lower ones the
  // MPEG-2/2.5 table.
  if (bitRate % 1000) return false;
  const int* table = rate >= 32000 ? kMpeg1Rates : kMpeg2Rates;
  for (size_t i = 0; i < std::size(kMpeg1Rates); ++i)
    if (table[i] * 1000 == bitRate) return true;
  return false;
}
int Mp3SuggestedBitRate(int rate, int channels) {
  // Example: 22050 Hz stereo gets 32000 x 2 = 64000 bit/s.
  int perChannel = rate <= 12000 ? 16000 : rate <= 24000 ? 32000 : 64000;
  return perChannel * channels;
}

}  // namespace

const TagDetails* FindTag(WORD tag) {
  for (const TagDetails& t : kTags)
    if (t.tag == tag) return &t;
  return nullptr;
}
// An index past the table gives null instead of reading beyond it.
const TagDetails* TagAt(size_t index) { return index < TagCount() ? &kTags[index] : nullptr; }
size_t TagCount() { return sizeof(kTags) / sizeof(kTags[0]); }

// Layer III frames hold 1152 samples at 32000 Hz and above and 576 below.
int Mp3FrameSamples(int rate) { return rate >= 32000 ? 1152 : 576; }
int Mp3MaxFrameBytes(int rate, int bitRate) {
  int factor = rate >= 32000 ? 144 : 72;
  // The +1 leaves room for a padding byte. Example: 44100 Hz at 128000 bit/s gives 144 x 128000 /
  // 44100 = 417, so 418.
  return int(int64_t(factor) * bitRate / rate) + 1;
}

bool ReadSourceFormat(const WAVEFORMATEX* wf, SoundFormat& out) {
  if (!wf) return false;
  Header h = ReadHeader(wf);
  // out is cleared first, so fields from an earlier call never survive.
  out = SoundFormat{};
  if (h.channels < 1 || h.channels > 2 || !ValidRate(h.rate)) return false;
  switch (h.tag) {
    case WAVE_FORMAT_PCM:
      if (h.bits != 8 && h.bits != 16) return false;
      out.coding = SoundCoding::Pcm;
      break;
    case WAVE_FORMAT_ALAW:
    case WAVE_FORMAT_MULAW:
      if (h.bits != 8) return false;
      out.coding = h.tag == WAVE_FORMAT_ALAW ? SoundCoding::Alaw : SoundCoding::Mulaw;
      break;
    default: return false;
  }
  // Sources must be unpadded: 16-bit stereo needs nBlockAlign 4 and 8-bit mono needs 1.
  if (h.blockAlign != h.channels * h.bits / 8) return false;
  out.tag = h.tag;
  out.channels = h.channels;
  out.rate = int(h.rate);
  out.bits = h.bits;
  out.blockAlign = h.blockAlign;
  // The byte rate is derived from rate and block size; the record's own nAvgBytesPerSec is
  // ignored.
  out.avgBytesPerSec = int(h.rate) * h.blockAlign;
  return true;
}

bool ReadTargetFormat(const WAVEFORMATEX* wf, const SoundFormat& source, SoundFormat& out) {
  if (!wf) return false;
  Header h = ReadHeader(wf);
  out = SoundFormat{};
  // Conversion never resamples or remixes, so rate and channel count must equal the source's.
  if (h.channels != source.channels || int(h.rate) != source.rate) return false;  // no resampling
  out.tag = h.tag;
  out.channels = h.channels;
  out.rate = int(h.rate);
  out.blockAlign = h.blockAlign;
  // Kept as given; for MP3 it also fixes the bit rate below.
  out.avgBytesPerSec = int(h.avg);
  const auto* p = reinterpret_cast<const uint8_t*>(wf);
  switch (h.tag) {
    case WAVE_FORMAT_PCM:
      if ((h.bits != 8 && h.bits != 16) || h.blockAlign != h.channels * h.bits / 8) return false;
      out.coding = SoundCoding::Pcm;
      out.bits = h.bits;
      return true;
    case WAVE_FORMAT_ADPCM: {
      // ADPCM targets need 4 bits, the full 32-byte extension and a power-of-two block of at least
      // 32 bytes per channel.
      if (h.bits != 4 || h.cbSize < 32 || !PowerOfTwo(h.blockAlign) || h.blockAlign < 32 * h.channels)
        return false;
      int spb = bytes::U16LE(p + 18);
      // wSamplesPerBlock at offset 18 must match the block size, and the coefficient count at
      // offset 20 must be 7.
      if (spb != MsSamplesPerBlock(h.blockAlign, h.channels) || bytes::U16LE(p + 20) != 7) return false;
      for (int i = 0; i < 7; ++i)  // the encoder uses the standard set only
        if (int16_t(bytes::U16LE(p + 22 + 4 * i)) != kMsCoefficients[i][0] ||
            int16_t(bytes::U16LE(p + 24 + 4 * i)) != kMsCoefficients[i][1])
          return false;
      out.coding = SoundCoding::MsAdpcm;
      out.samplesPerBlock = spb;
      return true;
    }
    case WAVE_FORMAT_IMA_ADPCM: {
      if (h.bits != 4 || h.cbSize < 2 || !PowerOfTwo(h.blockAlign) || h.blockAlign < 32 * h.channels)
        return false;
      // The IMA extension is just wSamplesPerBlock at offset 18, checked against the block size.
      int spb = bytes::U16LE(p + 18);
      if (spb != ImaSamplesPerBlock(h.blockAlign, h.channels)) return false;
      out.coding = SoundCoding::ImaAdpcm;
      out.samplesPerBlock = spb;
      return true;
    }
    case WAVE_FORMAT_MPEGLAYER3: {
      // nAvgBytesPerSec x 8 is the bit rate: 16000 bytes/s means 128000 bit/s.
      int bitRate = int(h.avg) * 8;
      if (h.cbSize < MPEGLAYER3_WFX_EXTRA_BYTES || !Mp3RateSupported(int(h.rate)) ||
          !Mp3BitRateSupported(int(h.rate), bitRate))
        return false;
      out.coding = SoundCoding::Mp3;
      out.bitRate = bitRate;
      // samplesPerBlock holds the MP3 frame length, which SoundStream::Size uses to estimate
      // buffer sizes.
      out.samplesPerBlock = Mp3FrameSamples(int(h.rate));
      return true;
    }
    default: return false;
  }
}

bool SuggestFormat(const SoundFormat& source, WORD tag, int wantBits, WAVEFORMATEX* out, size_t size) {
  const TagDetails* details = FindTag(tag);
  // size must cover the tag's whole record, so a 16-byte buffer is enough only for PCM.
  if (!out || !details || !details->target || size < details->formatSize) return false;
  int ch = source.channels, rate = source.rate;
  // The record is built here and copied out once at the end, so out receives nothing on refusal.
  uint8_t record[sizeof(ADPCMWAVEFORMAT)] = {};
  auto put = [&](WORD bits, WORD blockAlign, DWORD avg, WORD cbSize) {
    bytes::PutU16LE(record, tag);
    bytes::PutU16LE(record + 2, WORD(ch));
    bytes::PutU32LE(record + 4, DWORD(rate));
    bytes::PutU32LE(record + 8, avg);
    bytes::PutU16LE(record + 12, blockAlign);
    bytes::PutU16LE(record + 14, bits);
    bytes::PutU16LE(record + 16, cbSize);
  };
  size_t length = details->formatSize;
  switch (tag) {
    case WAVE_FORMAT_PCM: {
      // wantBits 0 keeps an 8- or 16-bit PCM source's width and gives 16 bits for G.711 sources.
      int bits = wantBits ? wantBits : (source.coding == SoundCoding::Pcm ? source.bits : 16);
      if (bits != 8 && bits != 16) return false;
      put(WORD(bits), WORD(ch * bits / 8), DWORD(rate * ch * bits / 8), 0);
      // With room for 18 bytes the zero cbSize is copied as well.
      if (size >= sizeof(WAVEFORMATEX)) length = sizeof(WAVEFORMATEX);
      break;
    }
    case WAVE_FORMAT_ADPCM: {
      if (wantBits && wantBits != 4) return false;
      int block = AdpcmBlock(rate, ch), spb = MsSamplesPerBlock(block, ch);
      // The byte rate follows from blocks per second. Example: 22050 Hz mono with 512-byte blocks
      // of 1012 samples gives 22050 x 512 / 1012 = 11155.
      put(4, WORD(block), DWORD(int64_t(rate) * block / spb), 32);
      bytes::PutU16LE(record + 18, WORD(spb));
      bytes::PutU16LE(record + 20, 7);
      for (int i = 0; i < 7; ++i) {
        bytes::PutU16LE(record + 22 + 4 * i, uint16_t(kMsCoefficients[i][0]));
        bytes::PutU16LE(record + 24 + 4 * i, uint16_t(kMsCoefficients[i][1]));
      }
      break;
    }
    case WAVE_FORMAT_IMA_ADPCM: {
      if (wantBits && wantBits != 4) return false;
      int block = AdpcmBlock(rate, ch), spb = ImaSamplesPerBlock(block, ch);
      put(4, WORD(block), DWORD(int64_t(rate) * block / spb), 2);
      bytes::PutU16LE(record + 18, WORD(spb));
      break;
    }
    case WAVE_FORMAT_MPEGLAYER3: {
      if (wantBits || !Mp3RateSupported(rate)) return false;
      int bitRate = Mp3SuggestedBitRate(rate, ch);
      int frameSamples = Mp3FrameSamples(rate);
      int64_t frameBits = int64_t(bitRate) * frameSamples;
      // Padding is needed only when a frame is a fractional number of bytes. Example: 128000 bit/s
      // at 48000 Hz gives 128000 x 1152 / 384000 = 384 exactly; at 44100 Hz it gives 417.96, so
      // padding is on and nBlockSize is 417.
      bool exact = frameBits % (int64_t(rate) * 8) == 0;
      // MP3 records declare 0 bits per sample and nBlockAlign 1.
      put(0, 1, DWORD(bitRate / 8), MPEGLAYER3_WFX_EXTRA_BYTES);
      bytes::PutU16LE(record + 18, MPEGLAYER3_ID_MPEG);
      bytes::PutU32LE(record + 20, exact ? MPEGLAYER3_FLAG_PADDING_OFF : MPEGLAYER3_FLAG_PADDING_ISO);
      bytes::PutU16LE(record + 24, WORD(frameBits / (int64_t(rate) * 8)));
      bytes::PutU16LE(record + 26, 1);
      bytes::PutU16LE(record + 28, 1105);  // libmp3lame's encoder delay in samples
      break;
    }
    default: return false;
  }
  std::memcpy(out, record, length);
  return true;
}

}  // namespace vfw
