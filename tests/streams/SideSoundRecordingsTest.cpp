// samplegen's side sound recordings (sound coded by libavcodec and samplegen) read back as the tone by the side readers.
#include <gtest/gtest.h>

#include "converter/streams/SideAudioReaders.h"
#include "testing/support/TempDir.h"
#include "tests/streams/SideAudioCases.h"
#include "tools/samplegen/SideSoundRecordings.h"

namespace trelvix::sidetest {
namespace {

namespace ss = samplegen::sidesound;

struct LayoutKind {
  const char* layout;
  BackendKind kind;
  BackendVariant variant;
  // Each picture should yield this many samples, and the whole run is checked against kPictures
  // times it, so "dh-raw" at 160 expects half of what the other layouts deliver.
  size_t samplesPerPicture;
  double toneHz;  // at 8000 samples per second
};

class SideSoundRecordingTest : public testing::TestWithParam<LayoutKind> {};

TEST_P(SideSoundRecordingTest, ReaderHearsTheTone) {
  const LayoutKind& c = GetParam();
  std::string error;
  // An empty result means the layout was refused, and error then holds the reason that the
  // assertion prints.
  const Bytes file = ss::SideSoundRecording(c.layout, int(kPictures), error);
  ASSERT_FALSE(file.empty()) << error;
  testsupport::TempDir dir("side-recording");
  auto reader = NewSideAudioReader(c.kind, c.variant);
  ASSERT_TRUE(reader->Open(WriteTemp(dir.Path(), c.layout, file)));
  // The reader is driven for one step more than the number of pictures recorded, yet the count
  // below still expects only kPictures pictures' worth, within 4 samples either way.
  const ReadBack back = Drive(*reader, c.kind, kPictures + 1);
  EXPECT_NEAR(double(back.all.size()), double(kPictures * c.samplesPerPicture), 4.0);
  // The read-back sound, measured at the layout's own tone frequency, must carry the tone with a
  // share above -1 dB.
  EXPECT_GT(testsound::ToneShareDb(back.all, c.toneHz), -1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SideSoundRecordingTest,
    testing::Values(LayoutKind{"dh", kKindDH, kVariantST, 320, 440}, LayoutKind{"dh-raw", kKindDH, kVariantST, 160, 880},
                    LayoutKind{"he1", kKindHE, kVariantH4, 320, 440}, LayoutKind{"he2", kKindHE, kVariantH4, 320, 440},
                    LayoutKind{"jp", kKindJP, kVariantJ4, 320, 440}, LayoutKind{"te", kKindTE, kVariantTE, 320, 440},
                    LayoutKind{"tk", kKindTK, kVariantT6, 320, 440}, LayoutKind{"tk-mulaw", kKindTK, kVariantT6, 320, 440},
                    LayoutKind{"tm", kKindTM, kVariantM4, 320, 440}),
    [](const testing::TestParamInfo<LayoutKind>& info) {
      std::string name = info.param.layout;
      // Test names may hold only letters, digits and underscores, so "dh-raw" becomes "dhraw" and
      // "tk-mulaw" becomes "tkmulaw".
      std::erase(name, '-');
      return name;
    });

TEST(SideSoundRecordingTest, UnknownLayoutIsRefused) {
  std::string error;
  // An unknown layout yields no bytes, and the error must name the layout it refused.
  EXPECT_TRUE(ss::SideSoundRecording("xx", 5, error).empty());
  EXPECT_NE(error.find("xx"), std::string::npos);
}

}  // namespace
}  // namespace trelvix::sidetest
