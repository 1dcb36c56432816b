// The sound of a job through the runner: the libraries' sound blocks (our own
// libPlayCtrl.so and libdhplay.so) reach the AVI file across the intake
// thread, amplified as the runner's options say.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/support/MediaProbe.h"
#include "testing/support/SoundCheck.h"
#include "tests/runner/RunnerFixture.h"
#include "tools/samplegen/MakerRecordings.h"

using namespace trelvix;
using namespace runnertest;

namespace {

struct SoundCase {
  const char* name;
  samplegen::MakerLayout layout;
};

void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

class SoundJob : public RunnerTest, public ::testing::WithParamInterface<SoundCase> {
 protected:
  // Converts a generated recording with sound; the decoded sound of its AVI file.
  std::vector<int16_t> Convert(const std::string& name, int& rate) {
    samplegen::MakerRecordingOptions o;
    o.layout = GetParam().layout;
    o.frames = 25;
    o.width = 176;
    o.height = 144;
    o.sound = true;
    const std::string source = folder.File(name);
    const samplegen::MakerRecording r = samplegen::WriteMakerRecording(o, source);
    EXPECT_TRUE(r.ok()) << r.error;
    rate = r.soundSampleRate;
    list.Jobs() = {Job(source)};
    notifier.boxes.clear();  // RunToEnd waits for the list's end text
    list.StartAll();
    EXPECT_TRUE(RunToEnd());
    EXPECT_EQ(list.Jobs()[0].status, kJobDone) << list.Jobs()[0].failure;
    const testsupport::ProbeResult probe = testsupport::Probe(list.Jobs()[0].destPath);
    EXPECT_TRUE(probe.ran);
    EXPECT_EQ(probe.warnings, "");
    EXPECT_EQ(probe.streams.size(), 2u);
    std::string err;
    return testsupport::DecodeAudio(list.Jobs()[0].destPath, err);
  }
};

TEST_P(SoundJob, TheLibrarysSoundIsWrittenAndAmplified) {
  int rate = 0;
  const std::vector<int16_t> plain = Convert("plain.bin", rate);
  ASSERT_GT(rate, 0);
  EXPECT_NEAR(double(plain.size()) / rate, 1.0, 0.2);
  EXPECT_NEAR(testsupport::ToneFrequency(plain, rate), 440.0, 5.0);

  runner.Options().audioAmplify = true;
  runner.Options().amplifyFactor = 60;
  const std::vector<int16_t> loud = Convert("loud.bin", rate);
  ASSERT_EQ(loud.size(), plain.size());
  const size_t quarter = plain.size() / 4;
  EXPECT_NEAR(testsupport::Rms(loud, quarter, 2 * quarter) / testsupport::Rms(plain, quarter, 2 * quarter), 2.0,
              0.1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SoundJob,
                         ::testing::Values(SoundCase{"HK", samplegen::MakerLayout::ImkhProgramStream},
                                           SoundCase{"NH", samplegen::MakerLayout::DhavPackets}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
