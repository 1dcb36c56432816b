// The AVI writer (empty files, forced key frames, empty DivX frames, sound streams) and the sound converter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "converter/engine/sound/AudioConverter.h"
#include "converter/engine/AviWriter.h"
#include "platform/ByteOrder.h"
#include "testing/support/MediaProbe.h"
#include "testing/support/TempDir.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/SpyIcm.h"

using namespace trelvix;
using namespace enginetest;
using namespace testsupport;

namespace {

// The source format of every sound test is 8000 samples a second in one 16-bit channel. A block is
// therefore 2 bytes, and a second is 8000 x 2 = 16000 bytes.
vfw::WAVEFORMATEX Pcm8k16Mono() {
  vfw::WAVEFORMATEX f{};
  f.wFormatTag = vfw::WAVE_FORMAT_PCM;
  f.nChannels = 1;
  f.nSamplesPerSec = 8000;
  f.wBitsPerSample = 16;
  f.nBlockAlign = 2;
  f.nAvgBytesPerSec = 16000;
  f.cbSize = 0;
  return f;
}

// 320 samples (40 ms) of a 440 Hz tone starting at sample n.
std::vector<uint8_t> ToneBlock(int n) {
  // Each block is 640 bytes holding 320 little-endian samples. The phase uses n + i, so blocks
  // built with n stepping by 320 join into one unbroken tone. The amplitude of 8000 gives an RMS
  // of about 8000 / 1.414 = 5657, well above the 2000 the sound tests ask for.
  std::vector<uint8_t> block(640);
  for (int i = 0; i < 320; ++i)
    bytes::PutU16LE(&block[2 * i], uint16_t(int16_t(8000 * std::sin(2 * M_PI * 440 * (n + i) / 8000.0))));
  return block;
}

}  // namespace

// Opening and closing with no stream must still leave a file the probe reads with no streams and
// no warnings.
TEST(AviWriter, AFileClosedWithoutStreamsIsValid) {
  TempDir dir{"engine-test"};
  AviWriter writer;
  ASSERT_TRUE(writer.Open(dir.File("empty.avi")));
  EXPECT_TRUE(writer.Close());
  const ProbeResult probe = Probe(dir.File("empty.avi"));
  EXPECT_TRUE(probe.ran) << probe.warnings;
  EXPECT_TRUE(probe.streams.empty());
  EXPECT_EQ(probe.warnings, "");
}

// Once Open fails, the stream calls made after it fail too. The direct sound call gets a null
// format here, so only its failure is checked.
TEST(AviWriter, OpenFailsOnAPathThatCannotBeWritten) {
  AviWriter writer;
  EXPECT_FALSE(writer.Open("/nonexistent-folder/x.avi"));
  EXPECT_FALSE(writer.OpenVideoStream(bytes::FourCC("MP42"), I420Header(176, 144), 25));
  EXPECT_FALSE(writer.OpenAudioStreamDirect(nullptr, 18));
}

// 250 pictures go in, and the test expects key frames exactly at pictures 0, 100 and 200. The
// still picture gives the compressor nothing to decide key frames on, so any key frame found comes
// from the writer.
TEST(AviWriter, ForcedKeyFramesAtZeroHundredTwoHundred) {
  TempDir dir{"engine-test"};
  AviWriter writer;
  ASSERT_TRUE(writer.Open(dir.File("keys.avi")));
  ASSERT_TRUE(writer.OpenVideoStream(bytes::FourCC("MP42"), I420Header(176, 144), 25));
  // A still picture: nothing in it makes the compressor choose key frames.
  const samplegen::Picture still = samplegen::TestPicture(176, 144, 0);
  for (int i = 0; i < 250; ++i) EXPECT_TRUE(writer.WriteVideoFrame(still.yuv.data()));
  EXPECT_TRUE(writer.Close());
  const PacketList list = ProbePackets(dir.File("keys.avi"));
  ASSERT_TRUE(list.ran) << list.warnings;
  const std::vector<Packet>& packets = list.packets;
  // Every written picture gives one packet; none is dropped or merged.
  ASSERT_EQ(packets.size(), 250u);
  std::vector<int> keyIndexes;
  for (size_t i = 0; i < packets.size(); ++i)
    if (packets[i].key) keyIndexes.push_back(int(i));
  EXPECT_EQ(keyIndexes, (std::vector<int>{0, 100, 200}));
  const ProbeResult probe = Probe(dir.File("keys.avi"));
  EXPECT_EQ(probe.warnings, "");
}

TEST(AviWriter, AnEmptyDivX5FrameWritesNoSampleAndTheNextKeepsItsKeyDecision) {
  TempDir dir{"engine-test"};
  // The spy answers compress call 100, the same picture the writer forces as a key frame, with an
  // empty frame. The test then checks where the key decision goes.
  SpyIcm spy;
  spy.emptyAt = {100};  // a forced key frame
  AviWriter writer;
  writer.SetIcm(spy.Calls());
  ASSERT_TRUE(writer.Open(dir.File("dx50.avi")));
  ASSERT_TRUE(writer.OpenVideoStream(bytes::FourCC("dx50"), I420Header(176, 144), 25));
  std::vector<samplegen::Picture> written;
  for (int i = 0; i < 130; ++i) {
    const samplegen::Picture p = samplegen::TestPicture(176, 144, i);
    const bool ok = writer.WriteVideoFrame(p.yuv.data());
    // WriteVideoFrame reports false only for the empty picture. The loop goes on feeding so that
    // the pictures after it are written.
    EXPECT_EQ(ok, i != 100) << i;
    if (ok) written.push_back(p);
  }
  EXPECT_EQ(writer.VideoIndex(), 130);  // the time line keeps the empty picture's place
  EXPECT_TRUE(writer.Close());

  // No sample at the empty picture's time; the picture after it is the key
  // frame the empty one was to be, at its own time.
  std::vector<int64_t> times, keyTimes;
  const PacketList packets = ProbePackets(dir.File("dx50.avi"));
  ASSERT_TRUE(packets.ran) << packets.warnings;
  for (const Packet& p : packets.packets) {
    // Packets without data are left out, so only real samples are counted.
    if (p.size == 0) continue;
    times.push_back(p.pts);
    if (p.key) keyTimes.push_back(p.pts);
  }
  // 130 pictures less the empty one leave 129 samples.
  EXPECT_EQ(times.size(), 129u);
  EXPECT_EQ(std::count(times.begin(), times.end(), 100), 0);
  EXPECT_EQ(keyTimes, (std::vector<int64_t>{0, 101}));
  const ProbeResult probe = Probe(dir.File("dx50.avi"));
  ASSERT_EQ(probe.streams.size(), 1u);
  EXPECT_EQ(probe.warnings, "");
  // The writer was given the lower-case dx50, so the tag is compared without regard to case.
  EXPECT_STRCASEEQ(probe.streams[0].Get("codec_tag_string").c_str(), "DX50");
}

// A sound stream of each target format, opened after fifty pictures.
struct SoundTarget {
  // The tag is the format tag passed to OpenAudioStream as the target, and codec is the name the
  // probe must report.
  uint16_t tag;
  const char* codec;
  int blockSamples;  // one block of the target format, the tolerance
};

class SoundStreamTest : public ::testing::TestWithParam<SoundTarget> {};

// Video runs alone for 50 pictures, which is 2 s at 25 a second. Then 50 more pictures come, each
// with a 40 ms block, so 50 x 320 = 16000 samples are written against 100 pictures.
TEST_P(SoundStreamTest, OpenedAfterFiftyVideoFrames) {
  const SoundTarget r = GetParam();
  TempDir dir{"engine-test"};
  const std::string path = dir.File("sound.avi");
  AviWriter writer;
  ASSERT_TRUE(writer.Open(path));
  ASSERT_TRUE(writer.OpenVideoStream(bytes::FourCC("MP42"), I420Header(176, 144), 25));
  int picture = 0;
  for (; picture < 50; ++picture) writer.WriteVideoFrame(samplegen::TestPicture(176, 144, picture).yuv.data());
  const vfw::WAVEFORMATEX pcm = Pcm8k16Mono();
  ASSERT_TRUE(writer.OpenAudioStream(r.tag, &pcm));
  int samples = 0;
  for (int i = 0; i < 50; ++i, ++picture) {
    writer.WriteVideoFrame(samplegen::TestPicture(176, 144, picture).yuv.data());
    const std::vector<uint8_t> block = ToneBlock(samples);
    writer.WriteAudio(block.data(), int32_t(block.size()));
    samples += 320;
  }
  int blockSamples = r.blockSamples;
  if (r.tag == vfw::WAVE_FORMAT_ADPCM || r.tag == vfw::WAVE_FORMAT_IMA_ADPCM)
    blockSamples = bytes::U16LE(writer.AudioFormat().data() + 18);  // samples per block
  int leadIn = 0;  // MP3: the encoder's delay, which the AVI cannot mark
  // The MP3 delay is read from the format the writer built. Decoding yields that many samples in
  // front of the tone.
  if (r.tag == vfw::WAVE_FORMAT_MPEGLAYER3) leadIn = bytes::U16LE(writer.AudioFormat().data() + 28);
  EXPECT_TRUE(writer.Close());

  const ProbeResult probe = Probe(path);
  ASSERT_TRUE(probe.ran) << probe.warnings;
  EXPECT_EQ(probe.warnings, "");
  ASSERT_EQ(probe.streams.size(), 2u);
  EXPECT_EQ(probe.streams[0].Get("codec_type"), "video");
  EXPECT_EQ(probe.streams[0].Int("nb_read_frames"), 100);
  EXPECT_EQ(probe.streams[1].Get("codec_type"), "audio");
  EXPECT_EQ(probe.streams[1].Get("codec_name"), r.codec);
  EXPECT_EQ(probe.streams[1].Int("sample_rate"), 8000);
  EXPECT_EQ(probe.streams[1].Int("channels"), 1);
  std::string err;
  const std::vector<int16_t> decoded = DecodeAudio(path, err);
  // Less the lead-in, the decoded count may differ from the 16000 fed samples by at most one
  // target block. That block is 576 for MP3 and the samples per block for ADPCM; for PCM it is 0,
  // so the count must be exact.
  EXPECT_LE(std::abs(int(decoded.size()) - leadIn - samples), blockSamples) << decoded.size() << " of " << samples;
  double energy = 0;
  for (int16_t s : decoded) energy += double(s) * s;
  // This is the RMS of the decoded samples. max with 1 keeps an empty decode from dividing by
  // zero.
  EXPECT_GT(std::sqrt(energy / std::max<size_t>(1, decoded.size())), 2000.0);  // the tone, not silence
}

// One MP3 frame at 8000 Hz is 576 samples.
INSTANTIATE_TEST_SUITE_P(Targets, SoundStreamTest,
                         ::testing::Values(SoundTarget{85, "mp3", 576}, SoundTarget{2, "adpcm_ms", 0},
                                           SoundTarget{17, "adpcm_ima_wav", 0}, SoundTarget{1, "pcm_s16le", 0}));

// The format is given as is and the blocks go in unconverted. A second sound stream of either kind
// is then refused, and 25 blocks of 320 samples must decode to 8000 samples.
TEST(AviWriter, DirectSoundStreamIsWrittenAsItComes) {
  TempDir dir{"engine-test"};
  AviWriter writer;
  ASSERT_TRUE(writer.Open(dir.File("direct.avi")));
  const vfw::WAVEFORMATEX pcm = Pcm8k16Mono();
  ASSERT_TRUE(writer.OpenAudioStreamDirect(&pcm, sizeof(pcm)));
  EXPECT_FALSE(writer.OpenAudioStreamDirect(&pcm, sizeof(pcm)));  // only one sound stream
  EXPECT_FALSE(writer.OpenAudioStream(2, &pcm));
  for (int i = 0; i < 25; ++i) {
    const std::vector<uint8_t> block = ToneBlock(i * 320);
    EXPECT_TRUE(writer.WriteAudio(block.data(), int32_t(block.size())));
  }
  // AudioIndex counts the blocks written, one per WriteAudio call.
  EXPECT_EQ(writer.AudioIndex(), 25);
  EXPECT_TRUE(writer.Close());
  const ProbeResult probe = Probe(dir.File("direct.avi"));
  ASSERT_EQ(probe.streams.size(), 1u);
  EXPECT_EQ(probe.streams[0].Get("codec_name"), "pcm_s16le");
  std::string err;
  EXPECT_EQ(DecodeAudio(dir.File("direct.avi"), err).size(), 25u * 320) << err;
}

// The converter keeps back source bytes that do not fill a whole target block and converts only
// whole blocks. One block of source is the samples per block times 2 bytes per mono 16-bit sample.
TEST(AudioConverter, PendingBytesAreKeptDiscardedOrDropped) {
  AudioConverter converter;
  const vfw::WAVEFORMATEX pcm = Pcm8k16Mono();
  ASSERT_TRUE(converter.Init(vfw::WAVE_FORMAT_IMA_ADPCM, &pcm));
  int32_t size = 0;
  converter.GetFormat(nullptr, size);
  std::vector<uint8_t> format(static_cast<size_t>(size));
  ASSERT_TRUE(converter.GetFormat(format.data(), size));
  // Offset 18, past the WAVEFORMATEX, holds the IMA ADPCM samples per block.
  const uint32_t blockBytes = 2u * bytes::U16LE(format.data() + 18);  // source bytes of one block
  // A block must be larger than 2 bytes, so that blockBytes - 2 is a real partial block.
  ASSERT_GT(blockBytes, 2u);

  const std::vector<uint8_t> data(20000, 0);
  const uint8_t* out = nullptr;
  int32_t outSize = 0;
  // Less than a block: all kept.
  ASSERT_TRUE(converter.Convert(data.data(), int32_t(blockBytes - 2), out, outSize));
  EXPECT_EQ(outSize, 0);
  EXPECT_EQ(converter.Pending(), blockBytes - 2);
  // Appended: whole blocks converted, the rest kept.
  ASSERT_TRUE(converter.Convert(data.data(), int32_t(blockBytes), out, outSize));
  EXPECT_GT(outSize, 0);
  // (blockBytes - 2) + blockBytes is one whole block plus blockBytes - 2 bytes. One block is
  // converted and the same remainder stays pending.
  EXPECT_EQ(converter.Pending(), blockBytes - 2);
  // Does not fit behind the pending bytes: they are discarded.
  const uint32_t big = AudioConverter::kSourceBufferSize - 10;
  ASSERT_TRUE(converter.Convert(data.data(), int32_t(big), out, outSize));
  // After the discard only big's own remainder stays pending, as if the buffer had been empty.
  EXPECT_EQ(converter.Pending(), big % blockBytes);
  // Larger than the whole buffer: dropped, pending untouched.
  const uint32_t before = converter.Pending();
  // Input larger than the buffer makes Convert return false, and the earlier pending bytes survive
  // it.
  EXPECT_FALSE(converter.Convert(data.data(), int32_t(AudioConverter::kSourceBufferSize + 2), out, outSize));
  EXPECT_EQ(converter.Pending(), before);
}

// When the target tag equals the source tag, nothing is converted. Convert hands back the caller's
// own pointer and the full 640 bytes.
TEST(AudioConverter, TheSourceTagWritesUnchanged) {
  AudioConverter converter;
  const vfw::WAVEFORMATEX pcm = Pcm8k16Mono();
  ASSERT_TRUE(converter.Init(vfw::WAVE_FORMAT_PCM, &pcm));
  EXPECT_FALSE(converter.Converting());
  const std::vector<uint8_t> block = ToneBlock(0);
  const uint8_t* out = nullptr;
  int32_t outSize = 0;
  ASSERT_TRUE(converter.Convert(block.data(), int32_t(block.size()), out, outSize));
  EXPECT_EQ(out, block.data());
  EXPECT_EQ(outSize, 640);
}

// Init rejects a target tag it has no converter for.
TEST(AudioConverter, AnUnknownTargetTagFails) {
  AudioConverter converter;
  const vfw::WAVEFORMATEX pcm = Pcm8k16Mono();
  EXPECT_FALSE(converter.Init(0x1234, &pcm));
}
