// trelvix with "Convert Audio" on where the sound leaves the usual road: no sound encoder opens (the
// sound is written as it comes), DH's raw 4000 Hz sound, DH's AT layout (no side sound), and sound in
// a format no stream takes (the job fails, says why, and leaves no file).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/support/MediaProbe.h"
#include "testing/support/SoundCheck.h"
#include "tests/cli/CliFixture.h"
#include "tools/samplegen/MakerRecordings.h"
#include "tools/samplegen/SideSoundRecordings.h"
#include "tools/samplegen/StreamRecordings.h"

namespace fs = std::filesystem;
using testsupport::CommandResult;
using testsupport::ShellQuote;

namespace {

constexpr int kPictures = 50;  // two seconds at 25 a second
constexpr double kToneHz = 440;

// What trelvix wrote, as ffprobe and ffmpeg read it.
struct Written {
  int exitCode = -1;
  std::string err;
  testsupport::ProbeResult probe;
  double videoSeconds = 0;  // decoded pictures over their rate
  long long pictures = 0;
  int soundStreams = 0;
  std::string codec;
  long long rate = -1;
  std::vector<int16_t> samples;
};

class SoundEdgeCases : public clitest::TrelvixCli {
 protected:
  SoundEdgeCases() : TrelvixCli("trelvix-sound-edges") {}

  static samplegen::MakerRecordingOptions WithTone(samplegen::MakerLayout layout) {
    samplegen::MakerRecordingOptions o;
    o.layout = layout;
    o.frames = kPictures;
    o.width = 176;
    o.height = 144;
    o.sound = true;
    return o;
  }

  // Writes the recording into `folder`/cam.bin; returns its sound's rate.
  int RecordMaker(const std::string& folder, const samplegen::MakerRecordingOptions& o) {
    fs::create_directories(dir.File(folder));
    const samplegen::MakerRecording r = samplegen::WriteMakerRecording(o, dir.File(folder + "/cam.bin"));
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.frames, kPictures);
    return r.soundSampleRate;
  }

  int RecordDh(const std::string& folder, samplegen::DhVariant variant, bool rawSound) {
    fs::create_directories(dir.File(folder));
    samplegen::DhRecordingOptions o;
    o.variant = variant;
    o.frames = kPictures;
    o.width = 176;
    o.height = 144;
    o.sound = true;
    o.rawSound = rawSound;
    const samplegen::StreamRecording r = samplegen::WriteDhRecording(o, dir.File(folder + "/cam.bin"));
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.frames, kPictures);
    return r.soundSampleRate;
  }

  // Converts the folder's recording in a batch run with "Convert Audio" on,
  // with `libraries` first on TRELVIX_LIBRARY_PATH and `environment` added.
  Written Convert(const std::string& folder, const std::string& libraries = "",
                  const std::string& environment = "") {
    WriteSettings("");
    const std::string batch = dir.Write(folder + ".ini", "[Batch Convert Setting]\nSource Path=" +
                                                             dir.File(folder) + "/*.bin\nConvert Audio=Yes\n");
    const std::string path = libraries.empty() ? STANDIN_LIBRARY_DIR : libraries + ":" + STANDIN_LIBRARY_DIR;
    const CommandResult r = Trelvix(ShellQuote(batch), "TRELVIX_LIBRARY_PATH=" + ShellQuote(path) + " " + environment);
    Written w;
    w.exitCode = r.exitCode;
    w.err = r.err;
    const std::string avi = dir.File(folder + "/cam.avi");
    if (!fs::exists(avi)) return w;
    w.probe = testsupport::Probe(avi);
    for (const testsupport::ProbedStream& s : w.probe.streams) {
      if (s.Get("codec_type") == "video") {
        const std::string rate = s.Get("r_frame_rate");
        w.pictures = s.Int("nb_read_frames");
        w.videoSeconds = double(w.pictures) / (std::stod(rate) / std::stod(rate.substr(rate.find('/') + 1)));
      }
      if (s.Get("codec_type") != "audio") continue;
      ++w.soundStreams;
      w.codec = s.Get("codec_name");
      w.rate = s.Int("sample_rate");
    }
    std::string decodeErrors;
    if (w.soundStreams > 0) w.samples = testsupport::DecodeAudio(avi, decodeErrors);
    return w;
  }

  // Preloads the library that hides the MP3, Microsoft ADPCM and IMA ADPCM
  // encoders. An ASan trelvix must be told that its runtime is not the first
  // library loaded.
  static std::string WithoutSoundEncoders() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") +
                                "verify_asan_link_order=0";
    return "LD_PRELOAD=" + ShellQuote(HIDE_SOUND_ENCODERS_LIBRARY) + " ASAN_OPTIONS=" + ShellQuote(options);
  }
};

// --- The tone comes out as the one sound stream ---------------------------------------------------

struct ToneCase {
  const char* name;
  std::optional<samplegen::MakerLayout> layout;  // none: kind DH, variant ST
  bool rawSound = false;                         // DH: 16-bit samples at 4000 Hz
  bool hideEncoders = false;
  const char* codec = "pcm_s16le";  // of the AVI file's sound stream
};

void PrintTo(const ToneCase& c, std::ostream* os) { *os << c.name; }

class ToneWritten : public SoundEdgeCases, public ::testing::WithParamInterface<ToneCase> {};

TEST_P(ToneWritten, AsTheOneSoundStreamAsLongAsTheVideo) {
  const ToneCase& c = GetParam();
  const int rate = c.layout ? RecordMaker("in", WithTone(*c.layout)) : RecordDh("in", samplegen::DhVariant::ST, c.rawSound);
  ASSERT_GT(rate, 0);
  const Written w = Convert("in", "", c.hideEncoders ? WithoutSoundEncoders() : "");
  ASSERT_EQ(w.exitCode, 0) << w.err;
  ASSERT_TRUE(w.probe.ran);
  EXPECT_EQ(w.probe.warnings, "");
  ASSERT_EQ(w.probe.streams.size(), 2u);
  ASSERT_EQ(w.soundStreams, 1);
  EXPECT_EQ(w.codec, c.codec);
  EXPECT_EQ(w.rate, rate);
  EXPECT_NEAR(w.videoSeconds, kPictures / 25.0, 0.2);
  EXPECT_NEAR(double(w.samples.size()) / rate, w.videoSeconds, 0.2);
  EXPECT_NEAR(testsupport::ToneFrequency(w.samples, rate), kToneHz, 5.0);
}

INSTANTIATE_TEST_SUITE_P(
    Sound, ToneWritten,
    ::testing::Values(
        // Without the three encoders the sound is written in its own format: 16-bit PCM.
        ToneCase{"HK_NoEncoders", samplegen::MakerLayout::ImkhProgramStream, false, true},
        ToneCase{"DH_NoEncoders", std::nullopt, false, true},
        ToneCase{"DH_Raw4000Hz", std::nullopt, true, false, "adpcm_ms"},
        ToneCase{"DH_Raw4000Hz_NoEncoders", std::nullopt, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- DH's AT layout -------------------------------------------------------------------------------

// The side reader reads only recordings with the "DAHUA" header: an AT
// recording's sound records, raw or IMA ADPCM (whose marker names a variant of
// the headed layout), are left alone and its pictures convert whole.
class DhAtSound : public SoundEdgeCases, public ::testing::WithParamInterface<bool> {};

TEST_P(DhAtSound, SoundRecordsLeaveNoSoundStreamAndEveryPicture) {
  RecordDh("at", samplegen::DhVariant::AT, GetParam());
  const Written w = Convert("at");
  ASSERT_EQ(w.exitCode, 0) << w.err;
  ASSERT_TRUE(w.probe.ran);
  EXPECT_EQ(w.probe.warnings, "");
  ASSERT_EQ(w.probe.streams.size(), 1u);
  EXPECT_EQ(w.probe.streams[0].Get("codec_type"), "video");
  EXPECT_EQ(w.pictures, kPictures);
}

INSTANTIATE_TEST_SUITE_P(Sound, DhAtSound, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Raw" : "ImaAdpcm"); });

// --- Sound in a format no stream takes -------------------------------------------------------------

struct UnwritableCase {
  const char* name;
  samplegen::MakerLayout layout;
};

void PrintTo(const UnwritableCase& c, std::ostream* os) { *os << c.name; }

class UnwritableSound : public SoundEdgeCases, public ::testing::WithParamInterface<UnwritableCase> {
 protected:
  // HK: the stand-in PlayCtrl gives its sound blocks a frame type without a
  // sound format. TM: the header's sound format has the rate 0.
  Written RecordAndConvert() {
    samplegen::MakerRecordingOptions o = WithTone(GetParam().layout);
    if (o.layout != samplegen::MakerLayout::Tm4k) {
      RecordMaker("odd", o);
      return Convert("odd", ODD_SOUND_LIBRARY_DIR);
    }
    std::string error;
    o.sound = false;
    o.soundAfterPicture = samplegen::sidesound::SideSoundPayloads("tm", kPictures, error);
    EXPECT_EQ(error, "");
    o.soundFormat = samplegen::sidesound::TmFormat(1, 0, 16);
    RecordMaker("odd", o);
    return Convert("odd");
  }
};

// The job fails at the first sound, says why, and leaves nothing beside the source.
TEST_P(UnwritableSound, FailsTheJobAndLeavesNoFile) {
  const Written w = RecordAndConvert();
  EXPECT_EQ(w.exitCode, 1);
  const std::string source = dir.File("odd/cam.bin");
  EXPECT_TRUE(clitest::Contains(w.err, "trelvix: " + source + ": the sound stream could not be written")) << w.err;
  for (const auto& entry : fs::directory_iterator(dir.File("odd")))
    EXPECT_EQ(entry.path().string(), source) << "left behind";
}

INSTANTIATE_TEST_SUITE_P(Sound, UnwritableSound,
                         ::testing::Values(UnwritableCase{"HK_UnknownFrameType", samplegen::MakerLayout::ImkhProgramStream},
                                           UnwritableCase{"TM_RateZero", samplegen::MakerLayout::Tm4k}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
