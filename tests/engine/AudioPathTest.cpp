// The audio path through the frame intake: the sound stream's format from the
// sound frame type and the kind, the target tags in order, amplification,
// "Convert Audio" off, failures, and the side reader's sound per picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "converter/backends/BackendTable.h"
#include "converter/engine/AviAudioPath.h"
#include "converter/engine/ConversionEngine.h"
#include "converter/engine/sound/SideAudioReader.h"
#include "platform/ByteOrder.h"
#include "testing/support/Command.h"
#include "testing/support/MediaProbe.h"
#include "testing/support/SoundCheck.h"
#include "testing/support/TempDir.h"
#include "tests/engine/EngineTestSupport.h"

using namespace trelvix;
using namespace testsupport;

namespace {

// Pictures per second; Second splits a second of sound into this many equal shares.
constexpr int kFps = 25;
constexpr double kToneHz = 440;

// The job's sound as ffprobe and ffmpeg read it back.
struct SoundFacts {
  bool ok = false;  // ffprobe read the file without a warning
  int soundStreams = 0;
  int videoStreams = 0;
  std::string codec;
  long long rate = -1;
  std::vector<int16_t> samples;  // decoded, mono 16-bit
  std::string errors;
};

// Counts streams by type and takes codec and rate from the audio stream, the last one if there
// were several; samples are decoded only when a sound stream exists.
SoundFacts ReadSound(const std::string& path) {
  SoundFacts f;
  const ProbeResult probe = Probe(path);
  f.ok = probe.ran && probe.warnings.empty();
  f.errors = probe.warnings;
  for (const ProbedStream& s : probe.streams) {
    if (s.Get("codec_type") == "video") ++f.videoStreams;
    if (s.Get("codec_type") != "audio") continue;
    ++f.soundStreams;
    f.codec = s.Get("codec_name");
    f.rate = s.Int("sample_rate");
  }
  if (f.soundStreams > 0) f.samples = DecodeAudio(path, f.errors);
  return f;
}

// The sizes of the sound stream's packets in file order.
std::vector<long long> SoundPacketSizes(const std::string& path) {
  // One packet size per output line, since csv=p=0 prints the value alone.
  const CommandResult r = RunCommand({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                                      "packet=size", "-of", "csv=p=0", path});
  std::vector<long long> sizes;
  size_t at = 0;
  // A last line without a newline ends the loop through npos; empty output gives no sizes.
  while (at < r.out.size()) {
    const size_t end = r.out.find('\n', at);
    sizes.push_back(std::stoll(r.out.substr(at, end - at)));
    at = end == std::string::npos ? r.out.size() : end + 1;
  }
  return sizes;
}

// 16-bit tone samples as 8-bit unsigned ones.
std::vector<uint8_t> Unsigned8(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out(samples.size());
  // The high byte moved up by 128: -32768 becomes 0, 0 becomes 128, 32767 becomes 255.
  for (size_t i = 0; i < samples.size(); ++i) out[i] = uint8_t((samples[i] >> 8) + 128);
  return out;
}

struct JobOptions {
  BackendKind kind = kKindQZ;
  BackendVariant variant = 0;
  bool convertAudio = true;
  bool amplify = false;
  int amplifyFactor = 50;
  bool raw = false;  // no target tag opens: the sound is written as it comes
};

class AudioPathTest : public ::testing::Test {
 protected:
  ConversionEngine engine;
  AviAudioPath audio;
  enginetest::RecordingWindow window;
  TempDir dir{"audio-path-test"};
  int pictures = 0;

  // Sets the target tags, begins the job, attaches the audio path and side reader, then opens the
  // output, in that order; the picture counter restarts for each job.
  std::string Start(const std::string& name, const JobOptions& o, SideAudioReader* reader = nullptr) {
    // Tags the sound services have no driver for stand in for refused ones.
    engine.Config().soundTargetTags = o.raw ? std::vector<uint16_t>{0x7F01, 0x7F02, 0x7F03}
                                            : std::vector<uint16_t>{85, 2, 17};
    IntakeSetup setup;
    setup.policy = PolicyFor(DefaultBackendTable(), o.kind, o.variant);
    setup.convertAudio = o.convertAudio;
    setup.audioAmplify = o.amplify;
    setup.amplifyFactor = o.amplifyFactor;
    setup.messageWindow = window.Handle();
    engine.BeginJob(setup);
    engine.SetAudio(&audio, reader);
    pictures = 0;
    const std::string path = dir.File(name);
    EXPECT_TRUE(engine.OpenOutput(path));
    return path;
  }

  // Each picture is a 176 x 144 I420 test picture numbered by the running counter.
  void Picture() {
    samplegen::Picture p = samplegen::TestPicture(176, 144, pictures++);
    // For a picture the last field carries the frame rate; Sound puts its rate word there instead.
    FrameInfo info{176, 144, 0, frametypes::kPlanarI420, kFps};
    engine.OnDecodedFrame(p.yuv.data(), int32_t(p.yuv.size()), &info);
  }

  void Sound(std::vector<uint8_t> block, int32_t frameType, int32_t rateWord = 0) {
    FrameInfo info{0, 0, 0, frameType, rateWord};
    engine.OnDecodedFrame(block.data(), int32_t(block.size()), &info);
  }

  // One second: a picture, then its share of the sound, 25 times.
  void Second(const std::vector<uint8_t>& sound, int32_t frameType, int32_t rateWord = 0) {
    // Bytes past 25 equal shares are dropped; a one-second 8000 Hz 16-bit tone, 16000 bytes, gives
    // 640 bytes per picture.
    const size_t share = sound.size() / kFps;
    for (int n = 0; n < kFps; ++n) {
      Picture();
      Sound(std::vector<uint8_t>(sound.begin() + long(n * share), sound.begin() + long((n + 1) * share)), frameType,
            rateWord);
    }
  }

  // Every job must close as completed.
  void Close() { EXPECT_TRUE(engine.CloseOutput().completed); }

  // The status codes sent to the window, from the low 16 bits of each WM_CONVERT_STATUS message's
  // lParam.
  std::vector<uint16_t> Posted() const {
    std::vector<uint16_t> codes;
    for (const auto& m : window.Messages())
      if (m.id == WM_CONVERT_STATUS) codes.push_back(uint16_t(m.lParam & 0xFFFF));
    return codes;
  }
};

// --- Sound blocks from the library ----------------------------------------------

struct FormatCase {
  const char* name;
  BackendKind kind;
  int32_t frameType;
  int32_t rateWord;
  int sourceRate;  // of the samples handed over
  int sourceBits;
  long long streamRate;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class SoundBlockFormats : public AudioPathTest, public ::testing::WithParamInterface<FormatCase> {};

// Feeds one second of tone in the case's bit depth and checks that the written stream is MP3 at
// the expected rate and lasts about as long as the 25 pictures.
TEST_P(SoundBlockFormats, OneMp3StreamAtTheTypesRateWithTheToneAndTheVideosLength) {
  const FormatCase& c = GetParam();
  const std::string path = Start(std::string(c.name) + ".avi", {.kind = c.kind});
  // A tone of sourceRate samples, one second at the source rate.
  const std::vector<int16_t> tone = Tone(kToneHz, c.sourceRate, c.sourceRate, 8000);
  Second(c.sourceBits == 8 ? Unsigned8(tone) : AsBytes(tone), c.frameType, c.rateWord);
  Close();

  const SoundFacts f = ReadSound(path);
  ASSERT_TRUE(f.ok) << f.errors;
  EXPECT_EQ(f.videoStreams, 1);
  ASSERT_EQ(f.soundStreams, 1);
  EXPECT_EQ(f.codec, "mp3");
  EXPECT_EQ(f.rate, c.streamRate);
  ASSERT_GT(f.rate, 0);
  EXPECT_NEAR(double(f.samples.size()) / double(f.rate), 1.0, 0.2) << "sound against 25 pictures";
  // Where the rate differs from the samples' own, the tone moves with it.
  EXPECT_NEAR(ToneFrequency(f.samples, int(f.rate)), kToneHz * double(f.rate) / c.sourceRate, 5.0);
  EXPECT_EQ(Posted(), std::vector<uint16_t>{});
}

// Types 99 and 100 are 8- and 16-bit at 8000 Hz for QZ, as is 1538; type 101 is 16000 Hz unless
// the kind reads the rate word, as HK and NH do; HE treats type 99 as 16-bit and GV treats type
// 101 as 16-bit at 8000 Hz.
INSTANTIATE_TEST_SUITE_P(
    Types, SoundBlockFormats,
    ::testing::Values(FormatCase{"Type99Is8BitAt8000", kKindQZ, 99, 0, 8000, 8, 8000},
                      FormatCase{"Type100Is16BitAt8000", kKindQZ, 100, 0, 8000, 16, 8000},
                      FormatCase{"Type1538Is16BitAt8000", kKindQZ, 1538, 0, 8000, 16, 8000},
                      FormatCase{"Type101Is16000", kKindQZ, 101, 16000, 16000, 16, 16000},
                      FormatCase{"Type101IgnoresTheRateWordOfOtherKinds", kKindQZ, 101, 8000, 16000, 16, 16000},
                      FormatCase{"HkType101TakesTheRateWord", kKindHK, 101, 8000, 8000, 16, 8000},
                      FormatCase{"HkType101WithoutRateWordIs16000", kKindHK, 101, 0, 16000, 16, 16000},
                      FormatCase{"NhType101TakesTheRateWord", kKindNH, 101, 11025, 11025, 16, 11025},
                      FormatCase{"HeSoundIsType100", kKindHE, 99, 0, 8000, 16, 8000},
                      FormatCase{"GvSoundIsType100", kKindGV, 101, 16000, 8000, 16, 8000}),
    [](const auto& info) { return std::string(info.param.name); });

struct TagCase {
  const char* name;
  std::vector<uint16_t> tags;
  const char* codec;
};

void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }

class TargetTags : public AudioPathTest, public ::testing::WithParamInterface<TagCase> {};

// The tags are replaced after the output is open, yet the sound stream follows them, so they are
// read only after OpenOutput.
TEST_P(TargetTags, TheFirstTagThatOpensElseTheSoundAsItComes) {
  const std::string path = Start(std::string(GetParam().name) + ".avi", {});
  engine.Config().soundTargetTags = GetParam().tags;
  const std::vector<int16_t> tone = Tone(kToneHz, 8000, 8000, 8000);
  Second(AsBytes(tone), 100);
  Close();
  const SoundFacts f = ReadSound(path);
  ASSERT_TRUE(f.ok) << f.errors;
  ASSERT_EQ(f.soundStreams, 1);
  EXPECT_EQ(f.codec, GetParam().codec);
  EXPECT_EQ(f.rate, 8000);
  EXPECT_NEAR(ToneFrequency(f.samples, 8000), kToneHz, 5.0);
  // Only the uncompressed result is compared sample for sample; the coders change the samples.
  if (std::string(GetParam().codec) == "pcm_s16le") {
    EXPECT_EQ(f.samples, tone);
  }
}

// 85, 2 and 17 are the WAVE format tags of MP3, Microsoft ADPCM and IMA ADPCM; the 0x7F tags open
// nothing, so the next tag in the list is tried.
INSTANTIATE_TEST_SUITE_P(
    Orders, TargetTags,
    ::testing::Values(TagCase{"Mp3First", {85, 2, 17}, "mp3"}, TagCase{"MsAdpcmBeforeIma", {0x7F01, 2, 17}, "adpcm_ms"},
                      TagCase{"ImaLast", {0x7F01, 0x7F02, 17}, "adpcm_ima_wav"},
                      TagCase{"NoneOpensSoTheSourceFormat", {0x7F01, 0x7F02, 0x7F03}, "pcm_s16le"},
                      TagCase{"NoTagsSoTheSourceFormat", {}, "pcm_s16le"}),
    [](const auto& info) { return std::string(info.param.name); });

struct AmplifyCase {
  const char* name;
  int32_t frameType;  // 99: 8-bit, 100: 16-bit
  bool amplify;
  int factor;
  double gain;  // expected
};

void PrintTo(const AmplifyCase& c, std::ostream* os) { *os << c.name; }

class Amplification : public AudioPathTest, public ::testing::WithParamInterface<AmplifyCase> {};

TEST_P(Amplification, SamplesRiseByTheGainAndSaturateAtFullScale) {
  const AmplifyCase& c = GetParam();
  // raw keeps the samples uncompressed so each can be compared with the source.
  const std::string path =
      Start(std::string(c.name) + ".avi", {.amplify = c.amplify, .amplifyFactor = c.factor, .raw = true});
  // Loud enough that doubling it clips.
  const std::vector<int16_t> tone = Tone(kToneHz, 8000, 8000, 24000);
  const bool eightBit = c.frameType == 99;
  Second(eightBit ? Unsigned8(tone) : AsBytes(tone), c.frameType);
  Close();

  const SoundFacts f = ReadSound(path);
  ASSERT_TRUE(f.ok) << f.errors;
  ASSERT_EQ(f.soundStreams, 1);
  ASSERT_EQ(f.samples.size(), tone.size());
  // An 8-bit stream holds only the source's high byte, so the expected sample is that byte scaled
  // back up and the tolerance is one 8-bit step of 256.
  const double step = eightBit ? 256 : 1;  // one unit of the stored samples
  const double fullScale = eightBit ? 127 * 256 : 32767;
  int clipped = 0;
  for (size_t i = 0; i < tone.size(); ++i) {
    const double source = eightBit ? double((tone[i] >> 8) * 256) : tone[i];
    const double wanted = source * c.gain;
    if (std::abs(wanted) > fullScale) {
      ++clipped;
      // Saturated with the sign kept; a wrapped sample would change sign.
      EXPECT_GE(std::abs(double(f.samples[i])), fullScale - step) << "sample " << i;
      EXPECT_EQ(f.samples[i] > 0, wanted > 0) << "sample " << i;
    } else {
      EXPECT_NEAR(f.samples[i], wanted, step) << "sample " << i;
    }
  }
  // At gain 2 the 24000 peak wants 48000, beyond 32767, so some samples must clip.
  if (c.gain > 1.5) {
    EXPECT_GT(clipped, 0);
  }
}

// Off16 asks for factor 60 but amplification is off; factor 102 is refused, leaving unity gain.
INSTANTIATE_TEST_SUITE_P(
    Levels, Amplification,
    ::testing::Values(AmplifyCase{"Off16", 100, false, 60, 1.0}, AmplifyCase{"Factor50Keeps16", 100, true, 50, 1.0},
                      AmplifyCase{"Factor60Doubles16", 100, true, 60, 2.0},
                      AmplifyCase{"Factor40Halves16", 100, true, 40, 0.5},
                      AmplifyCase{"Factor60Doubles8", 99, true, 60, 2.0},
                      AmplifyCase{"RefusedFactorKeepsUnity", 100, true, 102, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioPathTest, ConvertAudioOffWritesNoSoundStream) {
  const std::string path = Start("off.avi", {.convertAudio = false});
  Second(AsBytes(Tone(kToneHz, 8000, 8000, 8000)), 100);
  Close();
  const SoundFacts f = ReadSound(path);
  ASSERT_TRUE(f.ok) << f.errors;
  EXPECT_EQ(f.videoStreams, 1);
  EXPECT_EQ(f.soundStreams, 0);
}

// Frame type 102 names no format a stream accepts, so the job asks to stop, posts
// CONVERT_AUDIO_FAILED once, and still writes a readable file with video only.
TEST_F(AudioPathTest, ASoundTypeNoStreamTakesFailsTheJob) {
  const std::string path = Start("unknown.avi", {});
  Picture();
  Sound(std::vector<uint8_t>(640), 102);  // rate 0 and 0 bits
  Picture();
  EXPECT_TRUE(engine.StopRequested());
  EXPECT_EQ(Posted(), std::vector<uint16_t>{CONVERT_AUDIO_FAILED});
  EXPECT_FALSE(engine.Output().AudioOpen());
  Close();
  const SoundFacts f = ReadSound(path);
  ASSERT_TRUE(f.ok) << f.errors;
  EXPECT_EQ(f.soundStreams, 0);
}

// GV sound blocks are 640 bytes, 320 samples; the 1000-sample tone is split into 500, 640 and 860
// bytes: the first gets 70 silent samples added, the third loses its last 110, so 960 samples come
// back.
TEST_F(AudioPathTest, GvBlocksAreWrittenExactly640BytesLong) {
  const std::string path = Start("gv.avi", {.kind = kKindGV, .raw = true});
  const std::vector<int16_t> tone = Tone(kToneHz, 8000, 1000, 8000);
  const std::vector<uint8_t> bytes = AsBytes(tone);  // 2000 bytes
  Picture();
  Sound(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 500), 101);   // short: padded with silence
  Sound(std::vector<uint8_t>(bytes.begin() + 500, bytes.begin() + 1140), 101);  // 640
  Sound(std::vector<uint8_t>(bytes.begin() + 1140, bytes.end()), 101);  // long: cut
  Close();
  EXPECT_EQ(SoundPacketSizes(path), (std::vector<long long>{640, 640, 640}));
  const SoundFacts f = ReadSound(path);
  ASSERT_TRUE(f.ok) << f.errors;
  ASSERT_EQ(f.samples.size(), 960u);
  EXPECT_TRUE(std::equal(tone.begin(), tone.begin() + 250, f.samples.begin()));
  EXPECT_TRUE(std::all_of(f.samples.begin() + 250, f.samples.begin() + 320, [](int16_t s) { return s == 0; }));
  EXPECT_TRUE(std::equal(tone.begin() + 250, tone.begin() + 570, f.samples.begin() + 320));
  EXPECT_TRUE(std::equal(tone.begin() + 570, tone.begin() + 890, f.samples.begin() + 640));
}

// --- Sound from a side reader ------------------------------------------------------

// A side reader over a script of records: 'P' a picture, 'S' a sound record
// holding the next block of its sound.
class ScriptedSideReader : public SideAudioReader {
 public:
  // The format record is a WAVEFORMATEX: tag 1 (PCM), one channel, 8000 Hz, 16000 bytes a second,
  // 2-byte blocks and 16 bits; its last two bytes, the extra size, stay zero.
  ScriptedSideReader(std::string script, std::vector<uint8_t> sound, size_t blockBytes)
      : script_(std::move(script)), sound_(std::move(sound)), blockBytes_(blockBytes) {
    // 16-bit PCM at 8000 Hz, mono.
    bytes::PutU16LE(format.data(), 1);
    bytes::PutU16LE(format.data() + 2, 1);
    bytes::PutU32LE(format.data() + 4, 8000);
    bytes::PutU32LE(format.data() + 8, 16000);
    bytes::PutU16LE(format.data() + 12, 2);
    bytes::PutU16LE(format.data() + 14, 16);
  }

  bool Open(const std::string&) override { return true; }
  // Moves past the next 'P', skipping any sound records in front of it; at the script's end it
  // stays there.
  void SkipPicture() override {
    while (at_ < script_.size() && script_[at_] != 'P') ++at_;
    if (at_ < script_.size()) ++at_;
  }
  bool HasSound() override { return at_ < script_.size() && script_[at_] == 'S'; }
  bool GetFormat(const uint8_t*& record, int32_t& size) override {
    if (!formatReadable) return false;
    record = this->format.data();
    size = int32_t(this->format.size());
    return true;
  }
  bool ReadSound(const uint8_t*& data, int32_t& size) override {
    if (!HasSound()) return false;
    // The record's number is the count of 'S' before it, so record n holds bytes n x blockBytes up
    // to the next block of the sound.
    const size_t record = size_t(std::count(script_.begin(), script_.begin() + long(at_), 'S'));
    ++at_;
    ++reads;
    readRecords.push_back(record);
    block_.assign(sound_.begin() + long(record * blockBytes_), sound_.begin() + long((record + 1) * blockBytes_));
    data = block_.data();
    size = int32_t(block_.size());
    return true;
  }
  void Close() override {}

  size_t Position() const { return at_; }

  std::vector<uint8_t> format = std::vector<uint8_t>(18);  // a WAVEFORMATEX
  // Set to false to make GetFormat fail.
  bool formatReadable = true;
  int reads = 0;
  std::vector<size_t> readRecords;  // which sound records were read, in order

 private:
  std::string script_;
  std::vector<uint8_t> sound_;
  size_t blockBytes_;
  std::vector<uint8_t> block_;
  size_t at_ = 0;
};

constexpr size_t kBlockSamples = 320;  // one picture's sound at 8000 Hz, 25 a second

struct SideCase {
  const char* name;
  BackendKind kind;
  bool convertAudio;
  std::vector<size_t> readRecords;  // for the script "PSSPSPPS" and four pictures delivered
  std::vector<size_t> writtenRecords;
  size_t position;  // of the reader at the end: 8 past the last record
};

void PrintTo(const SideCase& c, std::ostream* os) { *os << c.name; }

class SideSound : public AudioPathTest, public ::testing::WithParamInterface<SideCase> {};

// Delivers four pictures against the script and checks which records were read, where the reader
// ended, and that only the converted records reached the file.
TEST_P(SideSound, ReadsPerPictureAsTheKindSaysAndWritesWhatItRead) {
  const SideCase& c = GetParam();
  const std::vector<int16_t> tone = Tone(kToneHz, 8000, 4 * kBlockSamples, 8000);
  ScriptedSideReader reader("PSSPSPPS", AsBytes(tone), kBlockSamples * 2);
  const std::string path = Start(std::string(c.name) + ".avi", {.kind = c.kind, .convertAudio = c.convertAudio,
                                                                 .raw = true}, &reader);
  for (int n = 0; n < 4; ++n) Picture();
  Close();
  EXPECT_EQ(reader.readRecords, c.readRecords);
  EXPECT_EQ(reader.Position(), c.position);
  EXPECT_EQ(Posted(), std::vector<uint16_t>{});

  const SoundFacts f = ReadSound(path);
  ASSERT_TRUE(f.ok) << f.errors;
  EXPECT_EQ(f.videoStreams, 1);
  EXPECT_EQ(f.soundStreams, c.writtenRecords.empty() ? 0 : 1);
  std::vector<int16_t> expected;
  for (size_t r : c.writtenRecords)
    expected.insert(expected.end(), tone.begin() + long(r * kBlockSamples),
                    tone.begin() + long((r + 1) * kBlockSamples));
  EXPECT_EQ(f.samples, expected);
}

// The DH numbers match skipping past one 'P' per picture and reading at most one 'S' after it:
// records 0, 2 and 3 are read, record 1 is passed over, and the reader ends at 8; without Convert
// Audio only pictures are skipped, ending at 7 after the fourth 'P'; HE reads all four records
// either way but writes none without Convert Audio.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SideSound,
    ::testing::Values(SideCase{"DhOneRecordPerPicture", kKindDH, true, {0, 2, 3}, {0, 2, 3}, 8},
                      SideCase{"DhWithoutConvertAudioReadsNothing", kKindDH, false, {}, {}, 7},
                      SideCase{"HeEverythingUpToThePicture", kKindHE, true, {0, 1, 2, 3}, {0, 1, 2, 3}, 8},
                      SideCase{"HeWithoutConvertAudioReadsAndDrops", kKindHE, false, {0, 1, 2, 3}, {}, 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioPathTest, SideSoundIsConvertedAndAmplified) {
  // Amplitude 4000, so even doubled it stays below full scale and the RMS ratio measures the gain
  // alone.
  const std::vector<int16_t> tone = Tone(kToneHz, 8000, 25 * kBlockSamples, 4000);
  std::string script;
  // A picture followed by its sound record, 25 times, one second at 8000 Hz.
  for (int n = 0; n < 25; ++n) script += "PS";
  double level[2] = {0, 0};
  for (int factor : {50, 60}) {
    ScriptedSideReader reader(script, AsBytes(tone), kBlockSamples * 2);
    const std::string path = Start("dh-" + std::to_string(factor) + ".avi",
                                   {.kind = kKindDH, .amplify = true, .amplifyFactor = factor}, &reader);
    for (int n = 0; n < 25; ++n) Picture();
    Close();
    const SoundFacts f = ReadSound(path);
    ASSERT_TRUE(f.ok) << f.errors;
    ASSERT_EQ(f.soundStreams, 1);
    EXPECT_EQ(f.codec, "mp3");
    EXPECT_NEAR(double(f.samples.size()) / 8000, 1.0, 0.2);
    EXPECT_NEAR(ToneFrequency(f.samples, 8000), kToneHz, 5.0);
    // RMS over the middle half of the decoded sound, away from the coder's start and end.
    const size_t quarter = f.samples.size() / 4;
    // Index 0 holds factor 50, index 1 factor 60.
    level[factor == 60] = Rms(f.samples, quarter, 2 * quarter);
  }
  // Factor 60 doubles the gain, so the level ratio is about 2.
  EXPECT_NEAR(level[1] / level[0], 2.0, 0.1);
}

TEST_F(AudioPathTest, TmSideSoundIsWrittenInItsOwnFormatNeverAmplified) {
  const std::vector<int16_t> tone = Tone(kToneHz, 8000, 3 * kBlockSamples, 8000);
  ScriptedSideReader reader("PSPSPSP", AsBytes(tone), kBlockSamples * 2);
  // TM side sound ignores both the amplify request and the MP3 tag the default list offers.
  const std::string path = Start("tm.avi", {.kind = kKindTM, .amplify = true, .amplifyFactor = 60}, &reader);
  // The first picture of a TM job is dropped before the reader moves.
  for (int n = 0; n < 5; ++n) Picture();
  Close();
  // Three records read for the three 'S' in the script although five pictures were delivered.
  EXPECT_EQ(reader.readRecords, (std::vector<size_t>{0, 1, 2}));
  const SoundFacts f = ReadSound(path);
  ASSERT_TRUE(f.ok) << f.errors;
  ASSERT_EQ(f.soundStreams, 1);
  EXPECT_EQ(f.codec, "pcm_s16le");  // although MP3 would open
  EXPECT_EQ(f.samples, tone);
}

TEST_F(AudioPathTest, ASideFormatIsReadNoFurtherThanItsRecord) {
  const std::vector<int16_t> tone = Tone(kToneHz, 8000, 2 * kBlockSamples, 8000);
  ScriptedSideReader reader("PSPS", AsBytes(tone), kBlockSamples * 2);
  // The job must still succeed with no status posted and the samples written exactly.
  bytes::PutU16LE(reader.format.data() + 16, 40);  // 40 extra bytes that the 18-byte record lacks
  const std::string path = Start("short-format.avi", {.kind = kKindDH, .raw = true}, &reader);
  Picture();
  Picture();
  Close();
  EXPECT_EQ(Posted(), std::vector<uint16_t>{});
  const SoundFacts f = ReadSound(path);
  ASSERT_TRUE(f.ok) << f.errors;
  ASSERT_EQ(f.soundStreams, 1);
  EXPECT_EQ(f.samples, tone);
}

// GetFormat fails, so no sound stream opens; the job still closes into a readable file without
// sound.
TEST_F(AudioPathTest, ASideFormatNoStreamTakesFailsTheJob) {
  ScriptedSideReader reader("PSPS", std::vector<uint8_t>(4 * kBlockSamples), kBlockSamples * 2);
  reader.formatReadable = false;
  const std::string path = Start("no-format.avi", {.kind = kKindDH}, &reader);
  Picture();
  Picture();
  EXPECT_TRUE(engine.StopRequested());
  EXPECT_EQ(Posted(), std::vector<uint16_t>{CONVERT_AUDIO_FAILED});
  Close();
  const SoundFacts f = ReadSound(path);
  ASSERT_TRUE(f.ok) << f.errors;
  EXPECT_EQ(f.soundStreams, 0);
}

}  // namespace
