// samplegen's HS recordings (OH and TH, with and without sound, H.264 and MPEG-4) are recognised as kind HS with their variant.
#include <gtest/gtest.h>

#include "converter/backends/SourceRecognition.h"
#include "testing/support/TempDir.h"
#include "tools/samplegen/HsRecordings.h"

using namespace trelvix;

namespace {

// One instantiation: the samplegen layout, codec and sound flag to write, and the variant and
// stream type that recognition must report for them.
struct HsCase {
  const char* name;
  samplegen::HsLayout layout;
  samplegen::Codec codec;
  bool sound;
  BackendVariant variant;
  int32_t streamType;
};

// This lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const HsCase& c, std::ostream* os) { *os << c.name; }

class HsRecordings : public ::testing::TestWithParam<HsCase> {};

TEST_P(HsRecordings, AreRecognisedAsKindHsWithTheirVariant) {
  const HsCase& c = GetParam();
  testsupport::TempDir dir{"recognition-hs"};
  samplegen::HsRecordingOptions o;
  o.layout = c.layout;
  o.codec = c.codec;
  o.sound = c.sound;
  o.embeddedHeaders = true;
  o.frames = 5;
  o.width = 320;
  o.height = 240;
  ASSERT_TRUE(samplegen::WriteHsRecording(o, dir.File("rec.hs")).ok());
  SourceInfo info;
  ASSERT_EQ(RecogniseSource(dir.File("rec.hs"), info), kRecognised);
  EXPECT_EQ(BackendCodeText(info.kind), "HS");
  EXPECT_EQ(BackendCodeText(info.variant), BackendCodeText(c.variant));
  // The file is written at 320x240, so these checks pass only if recognition takes the size from
  // the file.
  EXPECT_EQ(info.width, 320);
  EXPECT_EQ(info.height, 240);
  EXPECT_EQ(info.streamType, c.streamType);
  EXPECT_EQ(info.hasAudio, c.sound);
}

using samplegen::Codec;
using samplegen::HsLayout;
// The stream type does not simply follow the codec: ThSound writes MPEG-4 yet expects 2, while
// OhMpeg4Sound expects 1.
INSTANTIATE_TEST_SUITE_P(Layouts, HsRecordings,
                         ::testing::Values(HsCase{"Oh", HsLayout::OH, Codec::H264, false, kVariantOH, 2},
                                           HsCase{"OhMpeg4Sound", HsLayout::OH, Codec::MPEG4, true, kVariantOH, 1},
                                           HsCase{"Th", HsLayout::TH, Codec::H264, false, kVariantTH, 2},
                                           HsCase{"ThSound", HsLayout::TH, Codec::MPEG4, true, kVariantTH, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
