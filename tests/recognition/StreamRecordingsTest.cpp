// samplegen's DH recordings, with the DAHUA header (ST) and in tagged chunks (AT), with and without sound, are recognised as kind DH with their variant.
#include <gtest/gtest.h>

#include "converter/backends/SourceRecognition.h"
#include "testing/support/TempDir.h"
#include "tools/samplegen/StreamRecordings.h"

using namespace trelvix;

namespace {

struct DhCase {
  const char* name;
  samplegen::DhVariant variant;
  char chunkDigit;
  BackendVariant expected;
  bool sound = false;  // IMA ADPCM sound records, whose marker names variant SH
};
void PrintTo(const DhCase& c, std::ostream* os) { *os << c.name; }

class DhRecordings : public ::testing::TestWithParam<DhCase> {};

TEST_P(DhRecordings, AreRecognisedAsKindDhWithTheirVariant) {
  testsupport::TempDir dir{"recognition-dh"};
  samplegen::DhRecordingOptions o;
  o.variant = GetParam().variant;
  o.chunkDigit = GetParam().chunkDigit;
  o.frames = 5;
  o.width = 176;
  o.height = 144;
  o.sound = GetParam().sound;
  ASSERT_TRUE(samplegen::WriteDhRecording(o, dir.File("rec.dav")).ok());
  SourceInfo info;
  ASSERT_EQ(RecogniseSource(dir.File("rec.dav"), info), kRecognised);
  EXPECT_EQ(BackendCodeText(info.kind), "DH");
  EXPECT_EQ(BackendCodeText(info.variant), BackendCodeText(GetParam().expected));
  // The picture size comes from the stream's own header.
  EXPECT_EQ(info.width, 176);
  EXPECT_EQ(info.height, 144);
  EXPECT_EQ(info.hasAudio, GetParam().sound);
}

INSTANTIATE_TEST_SUITE_P(Variants, DhRecordings,
                         ::testing::Values(DhCase{"ST", samplegen::DhVariant::ST, '5', kVariantST},
                                           DhCase{"AT51dc", samplegen::DhVariant::AT, '5', kVariantAT},
                                           DhCase{"AT31dc", samplegen::DhVariant::AT, '3', kVariantAT},
                                           DhCase{"ATq1dc", samplegen::DhVariant::AT, '?', kVariantAT},
                                           DhCase{"STSound", samplegen::DhVariant::ST, '5', kVariantSH, true},
                                           // Without the DAHUA header the layout stays AT.
                                           DhCase{"ATSound", samplegen::DhVariant::AT, '5', kVariantAT, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
