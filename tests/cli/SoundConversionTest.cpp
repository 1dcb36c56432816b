// trelvix writing the sound of recordings decoded by the playback libraries (our own libPlayCtrl.so and libdhplay.so for HK and NH; the HB, GV, TK:T9 and LM stand-ins) and by the side audio readers (DH, HE, JP, TE, TK:T6, TM): the tone comes out as the AVI file's one sound stream, "Convert Audio" off leaves it out, the single-file command line gets none from libraries waiting for PlaySound, "Audio Amplify" raises it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/support/MediaProbe.h"
#include "testing/support/SoundCheck.h"
#include "tests/cli/CliFixture.h"
#include "tools/samplegen/MakerRecordings.h"
#include "tools/samplegen/StreamRecordings.h"

using testsupport::CommandResult;
using testsupport::ShellQuote;

namespace {

constexpr int kPictures = 50;  // two seconds at 25 a second
constexpr double kToneHz = 440;

struct KindCase {
  const char* name;
  std::optional<samplegen::MakerLayout> layout;  // none: kind DH, variant ST
  const char* codec = "mp3";  // of the AVI file's sound stream
  double gainAt60 = 2.0;       // Amplify Factor 60 against 50; TM's sound is written as it comes
  // The library decodes sound only once PlaySound switched it on, which a
  // batch run does and the single-file command line never does.
  bool soundSwitch = false;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

struct Converted {
  int exitCode = -1;
  std::string err;
  testsupport::ProbeResult probe;
  double videoSeconds = 0;  // decoded pictures over their rate
  int soundStreams = 0;
  std::string codec;
  long long rate = -1;
  std::vector<int16_t> samples;
};

class SoundConversion : public clitest::TrelvixCli, public ::testing::WithParamInterface<KindCase> {
 protected:
  SoundConversion() : TrelvixCli("trelvix-sound") {}

  // Writes the recording into its own folder; returns its sound's rate.
  int Record(const std::string& folder) {
    std::filesystem::create_directories(dir.File(folder));
    if (!GetParam().layout) {
      samplegen::DhRecordingOptions o;
      o.frames = kPictures;
      o.width = 176;
      o.height = 144;
      o.sound = true;
      const samplegen::StreamRecording r = samplegen::WriteDhRecording(o, dir.File(folder + "/cam.bin"));
      EXPECT_TRUE(r.ok()) << r.error;
      EXPECT_EQ(r.frames, kPictures);
      return r.soundSampleRate;
    }
    samplegen::MakerRecordingOptions o;
    o.layout = *GetParam().layout;
    o.frames = kPictures;
    o.width = 176;
    o.height = 144;
    o.sound = true;
    const samplegen::MakerRecording r = samplegen::WriteMakerRecording(o, dir.File(folder + "/cam.bin"));
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.frames, kPictures);
    return r.soundSampleRate;
  }

  // Converts the folder's recording in a batch run (the sound switch that
  // HK's library needs is made there) with these [Setting] lines.
  Converted Convert(const std::string& folder, bool convertAudio, const std::string& settings = "") {
    WriteSettings(settings);
    const std::string batch = dir.Write(folder + ".ini", "[Batch Convert Setting]\nSource Path=" +
                                                             dir.File(folder) + "/*.bin\nConvert Audio=" +
                                                             (convertAudio ? "Yes" : "No") + "\n");
    return Run(folder, ShellQuote(batch));
  }

  // Converts the folder's recording alone, named on the command line, with "Convert Audio" on.
  Converted ConvertSingleFile(const std::string& folder) {
    WriteSettings("Convert Audio=1\n");
    const std::string source = dir.File(folder + "/cam.bin");
    return Run(folder, ShellQuote(source) + " " + ShellQuote(dir.File(folder + "/cam.avi")));
  }

  Converted Run(const std::string& folder, const std::string& arguments) {
    // HK's and NH's libraries are our own, next to trelvix; the other kinds' are stand-ins.
    const CommandResult r = Trelvix(arguments, "TRELVIX_LIBRARY_PATH=" + ShellQuote(STANDIN_LIBRARY_DIR));
    Converted c;
    c.exitCode = r.exitCode;
    c.err = r.err;
    const std::string avi = dir.File(folder + "/cam.avi");
    c.probe = testsupport::Probe(avi);
    for (const testsupport::ProbedStream& s : c.probe.streams) {
      if (s.Get("codec_type") == "video") {
        const std::string rate = s.Get("r_frame_rate");
        const double perSecond = std::stod(rate) / std::stod(rate.substr(rate.find('/') + 1));
        c.videoSeconds = double(s.Int("nb_read_frames")) / perSecond;
      }
      if (s.Get("codec_type") != "audio") continue;
      ++c.soundStreams;
      c.codec = s.Get("codec_name");
      c.rate = s.Int("sample_rate");
    }
    std::string decodeErrors;
    if (c.soundStreams > 0) c.samples = testsupport::DecodeAudio(avi, decodeErrors);
    return c;
  }
};

TEST_P(SoundConversion, TheToneBecomesTheOneSoundStreamAsLongAsTheVideo) {
  const int rate = Record("on");
  const Converted c = Convert("on", true);
  ASSERT_EQ(c.exitCode, 0) << c.err;
  ASSERT_TRUE(c.probe.ran);
  EXPECT_EQ(c.probe.warnings, "");
  ASSERT_EQ(c.probe.streams.size(), 2u);
  ASSERT_EQ(c.soundStreams, 1);
  EXPECT_EQ(c.codec, GetParam().codec);
  EXPECT_EQ(c.rate, rate);
  ASSERT_GT(rate, 0);
  EXPECT_NEAR(c.videoSeconds, kPictures / 25.0, 0.2);
  EXPECT_NEAR(double(c.samples.size()) / rate, c.videoSeconds, 0.2);
  EXPECT_NEAR(testsupport::ToneFrequency(c.samples, rate), kToneHz, 5.0);
}

TEST_P(SoundConversion, ConvertAudioOffWritesNoSoundStream) {
  Record("off");
  const Converted c = Convert("off", false);
  ASSERT_EQ(c.exitCode, 0) << c.err;
  ASSERT_TRUE(c.probe.ran);
  EXPECT_EQ(c.probe.warnings, "");
  ASSERT_EQ(c.probe.streams.size(), 1u);
  EXPECT_EQ(c.probe.streams[0].Get("codec_type"), "video");
}

TEST_P(SoundConversion, TheSingleFileCommandLineGetsNoSoundFromLibrariesThatWaitForTheSwitch) {
  Record("single");
  const Converted c = ConvertSingleFile("single");
  ASSERT_EQ(c.exitCode, 0) << c.err;
  ASSERT_TRUE(c.probe.ran);
  EXPECT_EQ(c.probe.warnings, "");
  EXPECT_EQ(c.soundStreams, GetParam().soundSwitch ? 0 : 1);
  if (c.soundStreams == 1) {
    EXPECT_NEAR(testsupport::ToneFrequency(c.samples, int(c.rate)), kToneHz, 5.0);
  }
}

TEST_P(SoundConversion, AudioAmplifyRaisesTheLevelByTheFactorsGain) {
  Record("plain");
  Record("loud");
  const Converted plain = Convert("plain", true, "Audio Amplify=1\nAmplify Factor=50\n");
  const Converted loud = Convert("loud", true, "Audio Amplify=1\nAmplify Factor=60\n");
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  ASSERT_EQ(loud.exitCode, 0) << loud.err;
  ASSERT_EQ(loud.samples.size(), plain.samples.size());
  const size_t quarter = plain.samples.size() / 4;
  const double ratio = testsupport::Rms(loud.samples, quarter, 2 * quarter) /
                       testsupport::Rms(plain.samples, quarter, 2 * quarter);
  EXPECT_NEAR(ratio, GetParam().gainAt60, 0.1);
  EXPECT_NEAR(testsupport::ToneFrequency(loud.samples, int(loud.rate)), kToneHz, 5.0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SoundConversion,
                         ::testing::Values(KindCase{"HK", samplegen::MakerLayout::ImkhProgramStream, "mp3", 2.0, true},
                                           KindCase{"NH", samplegen::MakerLayout::DhavPackets},
                                           KindCase{"DH_ST", std::nullopt},
                                           KindCase{"HE_H4", samplegen::MakerLayout::HeMpg4},
                                           KindCase{"HE_CF", samplegen::MakerLayout::HeCf},
                                           KindCase{"JP_J7", samplegen::MakerLayout::JpJ7},
                                           KindCase{"JP_J4", samplegen::MakerLayout::JpJ4},
                                           KindCase{"TE", samplegen::MakerLayout::TeBlocks},
                                           KindCase{"TK_T6", samplegen::MakerLayout::TkT6},
                                           KindCase{"TM", samplegen::MakerLayout::Tm4k, "pcm_s16le", 1.0},
                                           // The libraries that decode their own sound records.
                                           KindCase{"HB", samplegen::MakerLayout::HbHeader},
                                           KindCase{"GV_GX", samplegen::MakerLayout::GvGx, "mp3", 2.0, true},
                                           KindCase{"GV_G6", samplegen::MakerLayout::GvG6, "mp3", 2.0, true},
                                           KindCase{"TK_T9", samplegen::MakerLayout::TkT9, "mp3", 2.0, true},
                                           KindCase{"LM", samplegen::MakerLayout::LmChunks}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
