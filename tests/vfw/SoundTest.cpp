// Sound conversion: format details and suggestions, block-aligned conversion, AVI sound streams decoded back.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ByteOrder.h"
#include "platform/vfw/MsAcm.h"
#include "testing/support/MediaProbe.h"
#include "testing/support/TempDir.h"
#include "tests/vfw/SoundRun.h"

using namespace vfw;

namespace {

// One codec's expectations, shared by both suites. block is also the allowed mismatch in decoded
// length, and delay is the offset used for the SNR comparison.
struct TagCase {
  WORD tag;
  DWORD formatSize;
  const char* codec;    // as ffprobe names it
  size_t block;         // samples of one block (frame for MP3)
  size_t delay;         // leading samples the decoder adds
};

// Each row feeds both parameterized suites. The PCM row has block 1, so its decoded length may
// differ from the expected length by at most one sample.
const TagCase kTags[] = {
    {WAVE_FORMAT_MPEGLAYER3, 30, "mp3", 576, 1105},
    {WAVE_FORMAT_ADPCM, 50, "adpcm_ms", 500, 0},
    {WAVE_FORMAT_IMA_ADPCM, 20, "adpcm_ima_wav", 505, 0},
    {WAVE_FORMAT_PCM, 16, "pcm_s16le", 1, 0},
};

// The 64-byte buffer is filled with 0xCC first, so a test can see which bytes the suggestion did
// not write. Only wFormatTag is set before the call, and the source is passed as a copy.
std::vector<uint8_t> Suggest(WORD tag, const WAVEFORMATEX& source, MMRESULT* result = nullptr) {
  std::vector<uint8_t> out(64, 0xCC);
  auto* dst = reinterpret_cast<WAVEFORMATEX*>(out.data());
  dst->wFormatTag = tag;
  WAVEFORMATEX src = source;
  MMRESULT r = acmFormatSuggest(nullptr, &src, dst, 64, ACM_FORMATSUGGESTF_WFORMATTAG);
  if (result) *result = r;
  return out;
}

// Signal-to-noise ratio of b against a over their common length, in dB.
double Snr(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t offset) {
  double signal = 0, noise = 0;
  // b is read offset samples ahead to skip the decoder's leading samples. A zero noise total
  // returns 99 instead of dividing by zero, and signal energy 1e6 against noise 1e4 gives 20 dB.
  for (size_t i = 0; i + offset < b.size() && i < a.size(); ++i) {
    signal += double(a[i]) * a[i];
    double d = double(a[i]) - b[i + offset];
    noise += d * d;
  }
  return noise == 0 ? 99 : 10 * std::log10(signal / noise);
}

// Lets gtest print a case by its codec name in failure messages.
void PrintTo(const TagCase& t, std::ostream* os) { *os << t.codec; }

}  // namespace

class SoundTag : public testing::TestWithParam<TagCase> {};

TEST_P(SoundTag, DetailsGiveTheFormatSize) {
  const TagCase& t = GetParam();
  ACMFORMATTAGDETAILSA d{};
  d.cbStruct = sizeof(d);
  d.dwFormatTag = t.tag;
  ASSERT_EQ(acmFormatTagDetails(nullptr, &d, ACM_FORMATTAGDETAILSF_FORMATTAG), MMSYSERR_NOERROR);
  EXPECT_EQ(d.dwFormatTag, t.tag);
  EXPECT_EQ(d.cbFormatSize, t.formatSize);
  EXPECT_NE(d.szFormatTag[0], 0);
}

// With LARGESTSIZE and WAVE_FORMAT_UNKNOWN, the query gives the largest format over all tags. It
// must agree with ACM_METRIC_MAX_SIZE_FORMAT, and 50 matches the MS ADPCM row in kTags.
TEST(Sound, UnknownTagHasNoDetailsAndTheLargestFormatIsKnown) {
  ACMFORMATTAGDETAILSA d{};
  d.cbStruct = sizeof(d);
  d.dwFormatTag = 0x1234;
  EXPECT_EQ(acmFormatTagDetails(nullptr, &d, ACM_FORMATTAGDETAILSF_FORMATTAG), ACMERR_NOTPOSSIBLE);
  d.dwFormatTag = WAVE_FORMAT_UNKNOWN;
  ASSERT_EQ(acmFormatTagDetails(nullptr, &d, ACM_FORMATTAGDETAILSF_LARGESTSIZE), MMSYSERR_NOERROR);
  EXPECT_EQ(d.cbFormatSize, 50u);
  DWORD largest = 0;
  EXPECT_EQ(acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &largest), MMSYSERR_NOERROR);
  EXPECT_EQ(largest, 50u);
}

TEST(Sound, SuggestsPlayableFormats) {
  WAVEFORMATEX pcm = vfwtest::PcmFormat(8000, 16, 1);
  auto mp3 = Suggest(WAVE_FORMAT_MPEGLAYER3, pcm);
  MPEGLAYER3WAVEFORMAT m;
  std::memcpy(&m, mp3.data(), sizeof(m));
  EXPECT_EQ(m.wfx.wFormatTag, WAVE_FORMAT_MPEGLAYER3);
  EXPECT_EQ(m.wfx.nChannels, 1);
  EXPECT_EQ(m.wfx.nSamplesPerSec, 8000u);
  EXPECT_EQ(m.wfx.nAvgBytesPerSec, 2000u);  // 16 kbit/s
  EXPECT_EQ(m.wfx.nBlockAlign, 1);
  EXPECT_EQ(m.wfx.cbSize, 12);
  EXPECT_EQ(m.wID, MPEGLAYER3_ID_MPEG);
  // One frame of 576 samples at 8000 Hz lasts 72 ms, which at 2000 bytes per second is 144 bytes.
  EXPECT_EQ(m.nBlockSize, 144);
  EXPECT_EQ(m.nFramesPerBlock, 1);

  auto ms = Suggest(WAVE_FORMAT_ADPCM, pcm);
  ADPCMWAVEFORMAT a;
  std::memcpy(&a, ms.data(), sizeof(a));
  // A mono MS ADPCM block has a 7-byte header that carries 2 samples, and its other 249 bytes
  // carry 2 samples each: 2 + 498 = 500 samples in 256 bytes.
  EXPECT_EQ(a.wfx.nBlockAlign, 256);
  EXPECT_EQ(a.wfx.wBitsPerSample, 4);
  EXPECT_EQ(a.wfx.cbSize, 32);
  EXPECT_EQ(a.wSamplesPerBlock, 500);
  EXPECT_EQ(a.wNumCoef, 7);
  EXPECT_EQ(a.aCoef[1].iCoef1, 512);
  EXPECT_EQ(a.aCoef[1].iCoef2, -256);
  // 8000 samples per second divided by 500 per block, times 256 bytes per block, gives 4096 bytes
  // per second.
  EXPECT_EQ(a.wfx.nAvgBytesPerSec, 4096u);

  auto ima = Suggest(WAVE_FORMAT_IMA_ADPCM, pcm);
  IMAADPCMWAVEFORMAT i;
  std::memcpy(&i, ima.data(), sizeof(i));
  EXPECT_EQ(i.wfx.nBlockAlign, 256);
  EXPECT_EQ(i.wfx.cbSize, 2);
  // An IMA ADPCM block has a 4-byte header that carries 1 sample, and its other 252 bytes carry 2
  // each: 1 + 504 = 505.
  EXPECT_EQ(i.wSamplesPerBlock, 505);
  EXPECT_EQ(ima[20], 0xCC);  // nothing written past the 20-byte record

  // Sources and targets that cannot be made.
  MMRESULT r;
  // Each pair below changes one thing from the working 8000 Hz 16-bit mono case: the rate, the bit
  // depth, the channel count, an all-zero source, or the target tag.
  Suggest(WAVE_FORMAT_MPEGLAYER3, vfwtest::PcmFormat(7000, 16, 1), &r);
  EXPECT_EQ(r, ACMERR_NOTPOSSIBLE);
  Suggest(WAVE_FORMAT_ADPCM, vfwtest::PcmFormat(8000, 24, 1), &r);
  EXPECT_EQ(r, ACMERR_NOTPOSSIBLE);
  Suggest(WAVE_FORMAT_ADPCM, vfwtest::PcmFormat(8000, 16, 3), &r);
  EXPECT_EQ(r, ACMERR_NOTPOSSIBLE);
  Suggest(WAVE_FORMAT_ADPCM, vfwtest::PcmFormat(0, 0, 1), &r);
  EXPECT_EQ(r, ACMERR_NOTPOSSIBLE);
  Suggest(WAVE_FORMAT_MULAW, pcm, &r);
  EXPECT_EQ(r, ACMERR_NOTPOSSIBLE);
  // 30 bytes is smaller than the 50-byte MS ADPCM record, so the call fails on the size argument
  // with an invalid-parameter result instead of not-possible.
  std::vector<uint8_t> small(30);
  auto* dst = reinterpret_cast<WAVEFORMATEX*>(small.data());
  dst->wFormatTag = WAVE_FORMAT_ADPCM;
  EXPECT_EQ(acmFormatSuggest(nullptr, &pcm, dst, 30, ACM_FORMATSUGGESTF_WFORMATTAG), MMSYSERR_INVALPARAM);
}

TEST(Sound, RefusesStreamsItCannotMake) {
  WAVEFORMATEX pcm = vfwtest::PcmFormat(8000, 16, 1);
  auto ms = Suggest(WAVE_FORMAT_ADPCM, pcm);
  auto* dst = reinterpret_cast<WAVEFORMATEX*>(ms.data());
  HACMSTREAM stream = nullptr;
  // QUERY with a null handle only asks whether the pair could be opened.
  EXPECT_EQ(acmStreamOpen(nullptr, nullptr, &pcm, dst, nullptr, 0, 0, ACM_STREAMOPENF_QUERY), MMSYSERR_NOERROR);
  WAVEFORMATEX other = vfwtest::PcmFormat(11025, 16, 1);  // no resampling
  EXPECT_EQ(acmStreamOpen(&stream, nullptr, &other, dst, nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE);
  EXPECT_EQ(stream, nullptr);
  // Offset 18 is just past the 18-byte WAVEFORMATEX, where the ADPCM record keeps
  // wSamplesPerBlock.
  bytes::PutU16LE(ms.data() + 18, 499);  // samples per block the encoder would not make
  EXPECT_EQ(acmStreamOpen(&stream, nullptr, &pcm, dst, nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE);
  auto mp3 = Suggest(WAVE_FORMAT_MPEGLAYER3, pcm);
  reinterpret_cast<WAVEFORMATEX*>(mp3.data())->nAvgBytesPerSec = 1234;  // no such bit rate
  EXPECT_EQ(acmStreamOpen(&stream, nullptr, &pcm, reinterpret_cast<WAVEFORMATEX*>(mp3.data()), nullptr, 0, 0, 0),
            ACMERR_NOTPOSSIBLE);
}

// One header over 16384 source bytes and a 300-byte destination shows that output which does not
// fit stays in the stream and comes out on later calls.
TEST(Sound, ConsumesWholeBlocksAndKeepsOutputThatDoesNotFit) {
  WAVEFORMATEX pcm = vfwtest::PcmFormat(8000, 16, 1);
  auto ms = Suggest(WAVE_FORMAT_ADPCM, pcm);
  HACMSTREAM stream = nullptr;
  ASSERT_EQ(acmStreamOpen(&stream, nullptr, &pcm, reinterpret_cast<WAVEFORMATEX*>(ms.data()), nullptr, 0, 0, 0),
            MMSYSERR_NOERROR);
  DWORD dstSize = 0;
  ASSERT_EQ(acmStreamSize(stream, 16384, &dstSize, ACM_STREAMSIZEF_SOURCE), MMSYSERR_NOERROR);
  EXPECT_GE(dstSize, 17u * 256u);  // 8192 samples: 17 blocks of 500

  auto tone = vfwtest::Tone(8192, 8000);
  std::vector<uint8_t> src(16384), dst(300);
  std::memcpy(src.data(), tone.data(), src.size());
  ACMSTREAMHEADER h{};
  h.cbStruct = sizeof(h);
  h.pbSrc = src.data();
  h.cbSrcLength = 16384;
  h.pbDst = dst.data();
  h.cbDstLength = DWORD(dst.size());
  ASSERT_EQ(acmStreamPrepareHeader(stream, &h, 0), MMSYSERR_NOERROR);

  h.cbSrcLength = 640;  // less than one block: nothing taken
  ASSERT_EQ(acmStreamConvert(stream, &h, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
  EXPECT_EQ(h.cbSrcLengthUsed, 0u);
  EXPECT_EQ(h.cbDstLengthUsed, 0u);
  h.cbSrcLength = 16384;  // 16 whole blocks; 16 x 256 bytes do not fit 300
  ASSERT_EQ(acmStreamConvert(stream, &h, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
  // 16000 bytes is 8000 samples, or 16 blocks of 500 samples. The last 384 bytes are not taken.
  EXPECT_EQ(h.cbSrcLengthUsed, 16000u);
  EXPECT_EQ(h.cbDstLengthUsed, 300u);
  size_t total = 300;
  // With no new input, each call only hands out held output. The loop stops at the first empty
  // call, and 20 rounds of 300 bytes are more than the 4096 bytes expected.
  h.cbSrcLength = 0;
  for (int i = 0; i < 20 && h.cbDstLengthUsed > 0; ++i) {
    ASSERT_EQ(acmStreamConvert(stream, &h, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
    total += h.cbDstLengthUsed;
  }
  EXPECT_EQ(total, 16u * 256u);
  EXPECT_EQ(acmStreamConvert(stream, nullptr, 0), MMSYSERR_INVALPARAM);
  // A copy of a prepared header is refused as unprepared, even though it points at the same
  // buffers.
  ACMSTREAMHEADER unprepared = h;
  EXPECT_EQ(acmStreamConvert(stream, &unprepared, 0), ACMERR_UNPREPARED);
  h.cbSrcLength = 16385;  // beyond the prepared buffer
  EXPECT_EQ(acmStreamConvert(stream, &h, 0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(acmStreamUnprepareHeader(stream, &h, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(acmStreamClose(stream, 0), MMSYSERR_NOERROR);
}

TEST(Sound, MulawBecomesPcm) {
  WAVEFORMATEX mulaw{};
  mulaw.wFormatTag = WAVE_FORMAT_MULAW;
  mulaw.nChannels = 1;
  mulaw.nSamplesPerSec = 8000;
  mulaw.nAvgBytesPerSec = 8000;
  mulaw.nBlockAlign = 1;
  mulaw.wBitsPerSample = 8;
  auto pcm = Suggest(WAVE_FORMAT_PCM, mulaw);
  auto* dst = reinterpret_cast<WAVEFORMATEX*>(pcm.data());
  EXPECT_EQ(dst->wBitsPerSample, 16);
  EXPECT_EQ(dst->nBlockAlign, 2);
  HACMSTREAM stream = nullptr;
  ASSERT_EQ(acmStreamOpen(&stream, nullptr, &mulaw, dst, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME),
            MMSYSERR_NOERROR);
  // Both mu-law zero codes, 0xFF and 0x7F, decode to 0. 0x00 decodes to the most negative value
  // and 0x80 to the most positive, ±32124.
  uint8_t src[4] = {0xFF, 0x7F, 0x00, 0x80};
  int16_t out[4] = {};
  ACMSTREAMHEADER h{};
  h.cbStruct = sizeof(h);
  h.pbSrc = src;
  h.cbSrcLength = 4;
  h.pbDst = reinterpret_cast<uint8_t*>(out);
  h.cbDstLength = sizeof(out);
  ASSERT_EQ(acmStreamPrepareHeader(stream, &h, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(acmStreamConvert(stream, &h, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
  EXPECT_EQ(h.cbSrcLengthUsed, 4u);
  // Each 1-byte code becomes a 2-byte sample, so 4 bytes in give 8 bytes out.
  ASSERT_EQ(h.cbDstLengthUsed, 8u);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], -32124);
  EXPECT_EQ(out[3], 32124);
  acmStreamUnprepareHeader(stream, &h, 0);
  acmStreamClose(stream, 0);
}

class SoundFile : public testing::TestWithParam<TagCase> {};

TEST_P(SoundFile, DecodesBackToTheSameLength) {
  const TagCase& t = GetParam();
  testsupport::TempDir dir{"vfw-test"};
  std::string path = dir.File("sound.avi");
  // The tone is 3 s plus 123 samples, so the last 640-byte piece (320 samples) is only partly
  // filled.
  auto tone = vfwtest::Tone(8000 * 3 + 123, 8000);
  auto run = vfwtest::ConvertToAvi(path, t.tag, tone, 640, true);
  ASSERT_EQ(run.error, "");

  auto probe = testsupport::Probe(path);
  ASSERT_TRUE(probe.ran);
  EXPECT_EQ(probe.warnings, "");
  // ConvertToAvi creates the picture stream first, so the sound stream has index 1.
  ASSERT_EQ(probe.streams.size(), 2u);
  EXPECT_EQ(probe.streams[1].Get("codec_type"), "audio");
  EXPECT_EQ(probe.streams[1].Get("codec_name"), t.codec);
  EXPECT_EQ(probe.streams[1].Int("sample_rate"), 8000);
  EXPECT_EQ(probe.streams[1].Int("channels"), 1);

  std::string err;
  auto sound = testsupport::DecodeAudio(path, err);
  EXPECT_EQ(err, "");
  // The decoded length should be the input length plus the codec delay, within one block, because
  // the encoder pads the last block. For MP3 that is 24123 + 1105 = 25228, give or take 576.
  long expected = long(tone.size() + t.delay);
  EXPECT_LE(std::labs(long(sound.size()) - expected), long(t.block)) << sound.size();
  double snr = Snr(tone, sound, t.delay);
  // PCM must come back almost exactly, and the 99 dB value for zero noise passes. The lossy codecs
  // need only 20 dB.
  EXPECT_GT(snr, t.tag == WAVE_FORMAT_PCM ? 90.0 : 20.0);
}

// Test names end in the codec name, for example Tags/SoundFile.DecodesBackToTheSameLength/mp3.
INSTANTIATE_TEST_SUITE_P(Tags, SoundFile, testing::ValuesIn(kTags),
                         [](const testing::TestParamInfo<TagCase>& i) { return std::string(i.param.codec); });

INSTANTIATE_TEST_SUITE_P(Tags, SoundTag, testing::ValuesIn(kTags),
                         [](const testing::TestParamInfo<TagCase>& i) { return std::string(i.param.codec); });
