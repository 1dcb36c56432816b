// samplegen's IMKH program streams and DHAV packets, with and without sound, are recognised as kinds HK and NH.
#include <gtest/gtest.h>

#include "converter/backends/SourceRecognition.h"
#include "testing/support/TempDir.h"
#include "tools/samplegen/MakerRecordings.h"

using namespace trelvix;

namespace {

struct MakerCase {
  const char* name;
  samplegen::MakerLayout layout;
  bool sound;
  BackendKind kind;
  BackendVariant variant;
  int32_t width, height;  // what the header gives (DHAV: none)
  int32_t streamType;
};

void PrintTo(const MakerCase& c, std::ostream* os) { *os << c.name; }

class MakerRecordings : public ::testing::TestWithParam<MakerCase> {};

TEST_P(MakerRecordings, AreRecognisedAsTheKindOfTheirLibrary) {
  const MakerCase& c = GetParam();
  testsupport::TempDir dir{"recognition"};
  samplegen::MakerRecordingOptions o;
  o.layout = c.layout;
  o.sound = c.sound;
  o.frames = 5;
  ASSERT_TRUE(samplegen::WriteMakerRecording(o, dir.File("rec.bin")).ok());
  SourceInfo info;
  ASSERT_EQ(RecogniseSource(dir.File("rec.bin"), info), kRecognised);
  EXPECT_EQ(BackendCodeText(info.kind), BackendCodeText(c.kind));
  EXPECT_EQ(BackendCodeText(info.variant), BackendCodeText(c.variant));
  EXPECT_EQ(info.width, c.width);
  EXPECT_EQ(info.height, c.height);
  EXPECT_EQ(info.streamType, c.streamType);
  if (c.layout == samplegen::MakerLayout::ImkhProgramStream) {
    EXPECT_EQ(info.hasAudio, c.sound);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, MakerRecordings,
    ::testing::Values(MakerCase{"Imkh", samplegen::MakerLayout::ImkhProgramStream, false, kKindHK, kVariantHN, 352, 288, 2},
                      MakerCase{"ImkhSound", samplegen::MakerLayout::ImkhProgramStream, true, kKindHK, kVariantHN, 352, 288, 2},
                      MakerCase{"Dhav", samplegen::MakerLayout::DhavPackets, false, kKindNH, kVariantNH, 0, 0, 1},
                      MakerCase{"DhavSound", samplegen::MakerLayout::DhavPackets, true, kKindNH, kVariantNH, 0, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
